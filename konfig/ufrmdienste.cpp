/*
 * Builds a bare 400 by 300 window, top-level even with a parent.
 */
#include "konfig/ufrmdienste.h"

namespace vek::konfig {

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Diensteverwaltung"));
  resize(400, 300);
}

}  // namespace vek::konfig
