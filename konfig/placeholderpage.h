// A navigation page whose form is not built yet: it shows its title only.
#pragma once

#include <QString>

#include "desktop/dockpage.h"

namespace vek::konfig {

class PlaceholderPage : public desktop::DockPage {
  Q_OBJECT
 public:
  PlaceholderPage(const QString& title, QWidget* parent);
};

}  // namespace vek::konfig
