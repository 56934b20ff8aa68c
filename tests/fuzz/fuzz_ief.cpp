// Fuzz entry of the IEF document reader (libFuzzer): any bytes are either
// read as a document or refused with IEFDocumentError; nothing else may
// escape, crash, hang or leak. Built and run by scripts/fuzz ief (a few seconds in CI).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "operations/ief.h"
#include "operations/iefdocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vek::IEFDocument d = vek::ReadIEFDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every main section comes before the sub-sections that belong to it.
    if (!d.sections.empty() && !d.sections.front().main) __builtin_trap();
  } catch (const vek::IEFDocumentError&) {
  }
  return 0;
}
