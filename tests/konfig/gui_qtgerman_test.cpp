// Qt's own dialogs and menus of the tool speak German.
#include "support/qtgerman.h"

TEST(QtTexts, MessageBoxesMenusAndFileDialogsAreGerman) { vek::testing::ExpectGermanQtTexts(); }
