/*
 * Runs the assistant dialog modally and hands on its rvalue, plain or encoded; a std::exception on
 * the way ends as an empty string.
 */
#include "documents/assistent/tz_generator_dialog.h"

#include <QApplication>

#include <exception>

#include "documents/assistent/tz_assistent_dialog.h"
#include "documents/tz_reference.h"

namespace vek {

std::string GetTZFromGenerator(bool bEncodeBase64) {
  try {
    // Widgets need a widget application (not a bare drawing one).
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
    tza::TfrmTZAssistent dialog;
    dialog.exec();
    const std::string result = dialog.rvalue;
    // Tested before encoding, or a cancel would come back as a reference to nothing.
    if (result.empty()) return {};
    return bEncodeBase64 ? tz::MakeStoredReference(result) : result;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace vek
