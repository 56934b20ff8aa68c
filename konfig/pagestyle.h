// Common look of the pages of vekkonfig: the desktop tools' shared one.
#pragma once

#include "desktop/pagestyle.h"

namespace vek::konfig {

using desktop::GroupTitle;
using desktop::kHeaderColor;
using desktop::kListColor;
using desktop::kSelectedColor;
using desktop::PageTitle;
using desktop::Tile;

}  // namespace vek::konfig
