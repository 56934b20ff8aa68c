// "Diensteverwaltung": an empty window made at start and never opened.
#pragma once

#include <QWidget>

namespace vek::konfig {

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm1(QWidget* parent);
};

}  // namespace vek::konfig
