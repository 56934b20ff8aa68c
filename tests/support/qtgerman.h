// Qt's own texts in the desktop tools: the application object of the tools
// loads Qt's German translations, so message box buttons, file dialogs and
// context menus speak German. Checked on real widgets by each tool's tests.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <memory>

namespace vek::testing {

// The text as a user reads it: without the "&" of the shortcut and the key after a tab.
inline QString ShownText(QString text) { return text.section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')); }

inline void ExpectGermanQtTexts() {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Save);
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } buttons[] = {{QMessageBox::Yes, "Ja"}, {QMessageBox::No, "Nein"}, {QMessageBox::Cancel, "Abbrechen"},
                 {QMessageBox::Save, "Speichern"}};
  for (const auto& b : buttons) EXPECT_EQ(ShownText(box.button(b.button)->text()), QString::fromUtf8(b.text));

  QLineEdit field;
  const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList shown;
  for (QAction* action : menu->actions()) shown << ShownText(action->text());
  for (const char* entry : {"Kopieren", "Einfügen", "Alles auswählen"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(entry))) << entry << " in " << shown.join(", ").toStdString();

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const auto labels = dialog.findChildren<QPushButton*>();
  QStringList texts;
  for (QPushButton* button : labels) texts << ShownText(button->text());
  EXPECT_TRUE(texts.contains(QStringLiteral("Öffnen")) && texts.contains(QStringLiteral("Abbrechen")))
      << texts.join(", ").toStdString();
}

}  // namespace vek::testing
