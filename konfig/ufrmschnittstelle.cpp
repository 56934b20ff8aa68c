/*
 * Edits one row of SCHNITTSTELLE_DEF in a modal dialog. ShowModal is the way in: it resets the
 * layout, lets Fill load the fields, clears bChanged and runs the dialog. Speichern only validates
 * and accepts; the database is written by Write, after the dialog has closed with Accepted.
 * bChanged decides whether an update includes the KONFIG text.
 */
#include "konfig/ufrmschnittstelle.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/db_helpers.h"

namespace vek::konfig {
namespace {

constexpr int kWidth = 520;
// The short height belongs to the dialog with the configuration panel hidden, the long one to the
// opened panel.
constexpr int kHeightShort = 160;
constexpr int kHeightLong = 407;

void ErrorBox(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Fehler"), text);
}

}  // namespace

// Takes a function instead of a connection and calls it for each statement, so the connection is
// fetched only when it is needed.
TfrmSchnittstelle::TfrmSchnittstelle(std::function<Connection&()> connection, QWidget* parent)
    : QDialog(parent), connection_(std::move(connection)) {
  setObjectName(QStringLiteral("frmSchnittstelle"));
  setWindowTitle(QStringLiteral("Grunddaten Schnittstelle"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  edBeschreibung = new QLineEdit(this);
  cbAktiv = new QCheckBox(QStringLiteral("Aktiv"), this);
  edDatei = new QLineEdit(this);
  btnDatei = new QToolButton(this);
  btnDatei->setText(QStringLiteral("..."));
  grid->addWidget(new QLabel(QStringLiteral("Beschreibung:"), this), 0, 0);
  grid->addWidget(edBeschreibung, 0, 1);
  grid->addWidget(cbAktiv, 0, 2, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Schnittstelle:"), this), 1, 0);
  grid->addWidget(edDatei, 1, 1, 1, 2);
  grid->addWidget(btnDatei, 1, 3);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  btnKonfigAnzeigen = new QPushButton(QStringLiteral("&Konfig-Datei anzeigen"), this);
  btnSpeichern = new QPushButton(QStringLiteral("&Speichern"), this);
  btnAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
  // Makes Enter in one of the line edits act as Save.
  btnSpeichern->setDefault(true);
  buttons->addWidget(btnKonfigAnzeigen);
  buttons->addStretch(1);
  buttons->addWidget(btnSpeichern);
  buttons->addWidget(btnAbbrechen);
  layout->addLayout(buttons);

  pnlKonfig = new QWidget(this);
  auto* panel = new QVBoxLayout(pnlKonfig);
  panel->setContentsMargins(0, 0, 0, 0);
  memKonfig = new QPlainTextEdit(pnlKonfig);
  memKonfig->setLineWrapMode(QPlainTextEdit::NoWrap);
  memKonfig->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memKonfig->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  panel->addWidget(memKonfig);
  layout->addWidget(pnlKonfig, 1);

  // toggled, not clicked: an assistive technology's toggle counts as a change too
  // (Fill's own setChecked is followed by bChanged = false).
  connect(cbAktiv, &QCheckBox::toggled, this, [this] { bChanged = true; });
  // Also fires when Fill sets the text, which is why ShowModal clears the flag afterwards.
  connect(memKonfig, &QPlainTextEdit::textChanged, this, [this] { bChanged = true; });
  // Opens one way only: the button hides itself, and the panel stays open until the next ShowModal
  // folds it again.
  connect(btnKonfigAnzeigen, &QPushButton::clicked, this, [this] {
    pnlKonfig->show();
    btnKonfigAnzeigen->hide();
    setFixedSize(kWidth, kHeightLong);
  });
  connect(btnSpeichern, &QPushButton::clicked, this, [this] { Speichern(); });
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnDatei, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TfrmSchnittstelle::getactive() const { return cbAktiv->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }

void TfrmSchnittstelle::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  edBeschreibung->setFocus();
}

// A negative id stands for a new entry and fills in defaults without a query; any other id loads
// its row.
void TfrmSchnittstelle::Fill(int id) {
  if (id < 0) {
    edBeschreibung->setText(QStringLiteral("Neue Schnittstelle"));
    edDatei->clear();
    cbAktiv->setChecked(false);
    memKonfig->clear();
    return;
  }
  auto q = OpenQuery(connection_(), "SELECT * FROM SCHNITTSTELLE_DEF WHERE ID = :param1", {DbValue(id)});
  edBeschreibung->setText(QString::fromStdString(FieldAsStringDef(*q, "BESCHREIBUNG", "")));
  edDatei->setText(QString::fromStdString(FieldAsStringDef(*q, "DATEINAME", "")));
  // Only the value 1 ticks the box; any other content, or none, leaves it clear.
  cbAktiv->setChecked(FieldAsStringDef(*q, "STARTTYP", "") == "1");
  QString konfig = QString::fromStdString(FieldAsStringDef(*q, "KONFIG", ""));
  // The editor works with plain line feeds; Write puts the CR LF pairs back.
  konfig.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memKonfig->setPlainText(konfig);
}

int TfrmSchnittstelle::ShowModal(int& id) {
  pnlKonfig->hide();
  setFixedSize(kWidth, kHeightShort);
  // A new entry has no configuration to show, and the INSERT in Write stores none.
  btnKonfigAnzeigen->setVisible(id >= 0);
  if (parentWidget()) {
    const QRect owner = parentWidget()->window()->geometry();
    // Uses the short size: 260 to the left of and 80 above the owner's centre.
    move(owner.center() - QPoint(kWidth / 2, kHeightShort / 2));
  }
  Fill(id);
  // Must come after Fill, whose own changes to checkbox and text set the flag. Without this each
  // save would rewrite KONFIG.
  bChanged = false;
  const int result = exec();
  // Runs once exec has returned, so an exception from the database reaches the caller with the
  // dialog already closed.
  if (result == QDialog::Accepted) Write(id);
  return result;
}

// On a failed check the dialog stays open with the focus in the field concerned; only accept lets
// ShowModal go on to Write.
void TfrmSchnittstelle::Speichern() {
  if (edBeschreibung->text().isEmpty()) {
    ErrorBox(this, QStringLiteral("Bitte geben Sie eine Beschreibung ein."));
    edBeschreibung->setFocus();
    return;
  }
  // An empty text, a folder or a missing file all fail here. A relative path is resolved against
  // the working folder.
  if (!QFileInfo(edDatei->text()).isFile()) {
    ErrorBox(this, QStringLiteral("Bitte geben Sie eine gültige Schnittstellendatei an."));
    edDatei->setFocus();
    return;
  }
  accept();
}

void TfrmSchnittstelle::Write(int id) {
  const std::string beschreibung = edBeschreibung->text().toStdString();
  const std::string datei = edDatei->text().toStdString();
  const int aktiv = getactive().toInt();
  if (id <= 0) {
    ExecuteSQL(connection_(),
               "INSERT INTO SCHNITTSTELLE_DEF (BESCHREIBUNG, DATEINAME, STARTTYP, TYP) VALUES (:param1, :param2, :param3, 0)",
               {DbValue(beschreibung), DbValue(datei), DbValue(aktiv)});
    // Shown over the parent, because this dialog is already closed.
    QMessageBox::information(parentWidget(), windowTitle(),
                             QStringLiteral("Bitte beachten Sie, dass später der VEK-Server neu gestartet werden muss, "
                                            "damit die Schnittstelle aktiv ist."));
    return;
  }
  // Toggling the checkbox sets the flag as well, so KONFIG may be written back with its text
  // unedited.
  if (bChanged) {
    QString text = memKonfig->toPlainText();
    // Stray carriage returns go first so that the join cannot double them: "a", LF, "b" is stored
    // as "a", CR LF, "b".
    text.remove(QLatin1Char('\r'));
    const QString konfig = text.split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
    ExecuteSQL(connection_(),
               "UPDATE SCHNITTSTELLE_DEF SET BESCHREIBUNG = :param1, DATEINAME = :param2, STARTTYP = :param3,"
               " KONFIG = :param4 WHERE ID = :param5",
               {DbValue(beschreibung), DbValue(datei), DbValue(aktiv), DbValue(konfig.toStdString()), DbValue(id)});
  } else {
    // Leaves KONFIG out, so the stored text keeps its exact bytes.
    ExecuteSQL(connection_(),
               "UPDATE SCHNITTSTELLE_DEF SET BESCHREIBUNG = :param1, DATEINAME = :param2, STARTTYP = :param3"
               " WHERE ID = :param4",
               {DbValue(beschreibung), DbValue(datei), DbValue(aktiv), DbValue(id)});
  }
}

void TfrmSchnittstelle::Browse() {
  QFileDialog dlg(this, QStringLiteral("Schnittstellen-Datei öffnen"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setFileMode(QFileDialog::ExistingFile);
  // Linux programs have no ".exe": "Alle Dateien" also lists names without a dot.
  dlg.setNameFilters({QStringLiteral("Schnittstellen (*.exe)"), QStringLiteral("Alle Dateien (*.* *)")});
  // Starts from the file already entered; cancelling leaves the field as it was.
  if (!edDatei->text().isEmpty()) dlg.selectFile(edDatei->text());
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) edDatei->setText(dlg.selectedFiles().first());
}

}  // namespace vek::konfig
