// "VEK Style": the style sheet carried as a resource, and a style that cannot
// be read leaves the look as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>

#include "synckonfig/vekstyle.h"

TEST(VekStyle, TheResourceStyleAppliesAndAMissingOneRaises) {
  qApp->setStyleSheet(QString());
  ASSERT_NO_THROW(vek::synckonfig::ApplyVekStyle());
  const QString sheet = qApp->styleSheet();
  EXPECT_TRUE(sheet.contains(QStringLiteral("QCheckBox[switch=\"true\"]::indicator:checked")));
  // The switch pictures it names are carried too.
  for (const char* picture : {":/synckonfig/switch-on.svg", ":/synckonfig/switch-off.svg"}) {
    EXPECT_TRUE(sheet.contains(QString::fromUtf8(picture).mid(1))) << picture;
    EXPECT_FALSE(QImage(QString::fromUtf8(picture)).isNull()) << picture;
  }

  try {
    vek::synckonfig::ApplyVekStyle(QStringLiteral(":/synckonfig/fehlt.qss"));
    ADD_FAILURE() << "no error for a missing style";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("VEK Style"), std::string::npos) << e.what();
  }
  EXPECT_EQ(qApp->styleSheet(), sheet);
  qApp->setStyleSheet(QString());
}
