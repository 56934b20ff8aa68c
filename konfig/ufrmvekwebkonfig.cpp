#include "konfig/ufrmvekwebkonfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/telegramkey.h"
#include "desktop/errordisplay.h"
#include "desktop/pagenote.h"
#include "desktop/shell.h"
#include "konfig/knownservices.h"
#include "konfig/konfigsettings.h"
#include "konfig/mdlservices.h"
#include "konfig/pagestyle.h"
#include "konfig/ufrmmain.h"

namespace vek::konfig {
namespace {

// How an entry's mark is set each time the page is shown.
enum class Reset { Keep, Checked, Unchecked };

struct Mark {
  const char* text;
  Reset reset;
};

constexpr Mark kButtons[] = {
    {"Einsätze", Reset::Checked},        {"MANV", Reset::Checked},
    {"Unwettereinsätze", Reset::Checked}, {"Einsatzmittel", Reset::Checked},
    {"UHS-Modul", Reset::Checked},       {"BMA-Alarme", Reset::Keep},
    {"Kontakte", Reset::Checked},        {"Objekte", Reset::Checked},
    {"Wachbuch", Reset::Checked},        {"Ereignisse", Reset::Checked},
    {"Checklisten", Reset::Keep},        {"Norbuch", Reset::Keep},
    {"Helfererfassung", Reset::Keep},    {"Lageführung", Reset::Keep},
    {"VEKmap", Reset::Keep},             {"Dashboard", Reset::Keep},
    {"Nachbearbeitung", Reset::Keep},
};
constexpr Mark kNavbar[] = {
    {"Ereignis erfassen", Reset::Checked}, {"Lageverwaltung", Reset::Checked}, {"Einsatzarchiv", Reset::Checked}};
constexpr Mark kUhsElemente[] = {
    {"Anschrift", Reset::Checked},         {"Diagnose unter Name", Reset::Unchecked},
    {"Bereich Diagnose / Maßnahmen", Reset::Checked}, {"PZC", Reset::Checked},
    {"Helfer", Reset::Checked},            {"Patientenverlauf", Reset::Checked},
    {"Krankenkasse", Reset::Checked},      {"Protokollschreibung", Reset::Keep},
    {"Verschieben in andere UHS", Reset::Keep},
};
constexpr Mark kUhsNav[] = {{"Patient suchen", Reset::Checked}, {"Wachbuch", Reset::Checked},
                            {"Kontakte", Reset::Checked},       {"Helfererfassung", Reset::Keep}};
constexpr Mark kElwButtons[] = {{"MANV Ansicht", Reset::Checked}, {"Doku FEZ", Reset::Checked},
                                {"Abschließen", Reset::Checked},  {"Helfererfassung", Reset::Keep}};
// The display options of the ELW page are switches, not block names.
constexpr Mark kElwOptionen[] = {{"Einsatzdaten anzeigen", Reset::Keep},
                                 {"\"Neuer Eintrag\" ausgeklappt", Reset::Checked},
                                 {"\"EM hinzufügen\" ausgeklappt", Reset::Checked},
                                 {"Navigationsleiste einrücken", Reset::Keep}};

const QString kDiagnoseUnterName = QStringLiteral("Diagnose unter Name");
const QString kBereichDiagnose = QStringLiteral("Bereich Diagnose / Maßnahmen");

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

template <std::size_t N>
QListWidget* CheckList(const QString& name, const Mark (&marks)[N], QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  for (const Mark& m : marks) {
    auto* item = new QListWidgetItem(QString::fromUtf8(m.text), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  return list;
}

template <std::size_t N>
void ResetList(QListWidget* list, const Mark (&marks)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (marks[i].reset == Reset::Keep) continue;
    list->item(static_cast<int>(i))->setCheckState(marks[i].reset == Reset::Checked ? Qt::Checked : Qt::Unchecked);
  }
}

QListWidgetItem* Entry(QListWidget* list, const QString& text) {
  const auto found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? nullptr : found.first();
}

bool IsChecked(QListWidget* list, const QString& text) {
  QListWidgetItem* item = Entry(list, text);
  return item && item->checkState() == Qt::Checked;
}

QLineEdit* Field(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

QWidget* Column(const QString& title, QWidget* parent, QVBoxLayout*& body) {
  auto* w = new QWidget(parent);
  body = new QVBoxLayout(w);
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(GroupTitle(title, w));
  return w;
}

}  // namespace

GeneratorList CheckedEntries(const QListWidget* list) {
  GeneratorList out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back({S(list->item(i)->text()), list->item(i)->checkState() == Qt::Checked});
  return out;
}

Tfrmvekwebkonfig::Tfrmvekwebkonfig(Tfrmmain& main, QWidget* parent) : DockPage(parent), main_(main) {
  setObjectName(QStringLiteral("frmvekwebkonfig"));
  vekwebpath = GetServiceFolder(kVekwebservice);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(PageTitle(QStringLiteral("Konfiguration VEKweb"), this));
  stack = new QStackedWidget(this);
  stack->addWidget(BuildSettings());
  panel = BuildGenerator();
  stack->addWidget(panel);
  layout->addWidget(stack, 1);
  lblHinweis = desktop::PageNote(this);
  layout->addWidget(lblHinweis);

  statustimer = new QTimer(this);
  statustimer->setInterval(1000);
  connect(statustimer, &QTimer::timeout, this, &Tfrmvekwebkonfig::RefreshStatus);
}

QWidget* Tfrmvekwebkonfig::BuildSettings() {
  auto* w = new QWidget(this);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;

  left->addWidget(GroupTitle(QStringLiteral("Verbindungsdaten zur VEK-Datenbank"), w));
  auto* db = new QFormLayout;
  edHost = Field(QStringLiteral("edHost"), w);
  edDatenbank = Field(QStringLiteral("edDatenbank"), w);
  btnDatenbank = new QToolButton(w);
  btnDatenbank->setText(QStringLiteral("…"));
  auto* dbRow = new QHBoxLayout;
  dbRow->addWidget(edDatenbank, 1);
  dbRow->addWidget(btnDatenbank);
  edBenutzer = Field(QStringLiteral("edBenutzer"), w);
  edPasswort = Field(QStringLiteral("edPasswort"), w);
  edPasswort->setEchoMode(QLineEdit::Password);
  db->addRow(QStringLiteral("Host"), edHost);
  db->addRow(QStringLiteral("Datenbank"), dbRow);
  db->addRow(QStringLiteral("Benutzer"), edBenutzer);
  db->addRow(QStringLiteral("Passwort"), edPasswort);
  left->addLayout(db);

  left->addWidget(GroupTitle(QStringLiteral("VEK-Server"), w));
  auto* srv = new QFormLayout;
  edServerHost = Field(QStringLiteral("edServerHost"), w);
  edServerPort = Field(QStringLiteral("edServerPort"), w);
  edServerPort->setMaximumWidth(90);
  auto* hp = new QHBoxLayout;
  hp->addWidget(edServerHost, 1);
  hp->addWidget(new QLabel(QStringLiteral("/"), w));
  hp->addWidget(edServerPort);
  srv->addRow(QStringLiteral("Host / Port"), hp);
  left->addLayout(srv);
  lblSchluessel = new QLabel(Q(std::string(kDefaultTelegramKeyWarning)), w);
  lblSchluessel->setObjectName(QStringLiteral("lblSchluessel"));
  lblSchluessel->setWordWrap(true);
  lblSchluessel->setStyleSheet(QStringLiteral("color: #b00000;"));
  lblSchluessel->setVisible(false);
  left->addWidget(lblSchluessel);

  left->addWidget(GroupTitle(QStringLiteral("Konfiguration Webserver"), w));
  auto* web = new QFormLayout;
  edPort = Field(QStringLiteral("edPort"), w);
  edPort->setMaximumWidth(90);
  web->addRow(QStringLiteral("Port"), edPort);
  cbssl = new QCheckBox(QStringLiteral("SSL-Verschlüsselung verwenden"), w);
  cbssl->setObjectName(QStringLiteral("cbssl"));
  web->addRow(QString(), cbssl);
  left->addLayout(web);
  cbqem = new QCheckBox(QStringLiteral("VEKweb Version für Kreiseinsatzzentralen (QEM) verwenden"), w);
  cbqem->setObjectName(QStringLiteral("cbqem"));
  left->addWidget(cbqem);
  btnSpeichern = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                 QStringLiteral("Speichern"), w);
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(btnSpeichern);
  saveRow->addStretch(1);
  left->addLayout(saveRow);
  left->addStretch(1);

  auto* right = new QVBoxLayout;
  right->addWidget(GroupTitle(QStringLiteral("Status"), w));
  lblStatus = new QLabel(w);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  btnStarten = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Starten"), w);
  btnBeenden = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), QStringLiteral("Beenden"), w);
  btnStarten->setVisible(false);
  btnBeenden->setVisible(false);
  right->addWidget(lblStatus);
  auto* ss = new QHBoxLayout;
  ss->addWidget(btnStarten);
  ss->addWidget(btnBeenden);
  ss->addStretch(1);
  right->addLayout(ss);
  auto* tiles = new QHBoxLayout;
  btnDarstellung = Tile(QStringLiteral("Darstellung anpassen"), QStyle::SP_FileDialogDetailedView, w);
  btnDokumentation = Tile(QStringLiteral("Dokumentation öffnen"), QStyle::SP_DialogHelpButton, w);
  btnDokumentation->setEnabled(!DocumentationUrl(QString()).isEmpty());
  tiles->addWidget(btnDarstellung);
  tiles->addWidget(btnDokumentation);
  tiles->addStretch(1);
  right->addSpacing(12);
  right->addLayout(tiles);
  right->addStretch(1);

  columns->addLayout(left, 3);
  columns->addSpacing(24);
  columns->addLayout(right, 2);
  v->addLayout(columns, 1);

  connect(btnDatenbank, &QToolButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Datenbank"), edDatenbank->text());
    if (!file.isEmpty()) edDatenbank->setText(file);
  });
  connect(btnSpeichern, &QPushButton::clicked, this, &Tfrmvekwebkonfig::btn_saveClick);
  // The page's own controls leave the guardian alone and do not wait.
  connect(btnStarten, &QPushButton::clicked, this, [] { StartServiceByName(kVekwebservice); });
  connect(btnBeenden, &QPushButton::clicked, this, [] { StopServiceByName(kVekwebservice); });
  connect(btnDarstellung, &QToolButton::clicked, this,
          [this] { stack->setCurrentWidget(stack->currentWidget() == panel ? stack->widget(0) : panel); });
  connect(btnDokumentation, &QToolButton::clicked, this, [] {
    desktop::OpenUrl(DocumentationUrl(QStringLiteral("/dokuwiki/doku.php?id=vekweb:index")));
  });
  return w;
}

QWidget* Tfrmvekwebkonfig::BuildGenerator() {
  auto* w = new QWidget(this);
  w->setObjectName(QStringLiteral("panel"));
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QHBoxLayout;

  QVBoxLayout* c1 = nullptr;
  grid->addWidget(Column(QStringLiteral("Startseite"), w, c1), 1);
  c1->addWidget(new QLabel(QStringLiteral("Buttons"), w));
  btnstart = CheckList(QStringLiteral("btnstart"), kButtons, w);
  c1->addWidget(btnstart, 3);
  c1->addWidget(new QLabel(QStringLiteral("Navigationsbar"), w));
  navbarlist = CheckList(QStringLiteral("navbarlist"), kNavbar, w);
  navbarlist->setMaximumHeight(80);
  c1->addWidget(navbarlist, 1);
  cbstart = new QComboBox(w);
  cbstart->setObjectName(QStringLiteral("cbstart"));
  cbstart->addItems({QStringLiteral("Ereignisse auf Startseite"), QStringLiteral("UHS-Übersicht auf Startseite"),
                     QStringLiteral("Einsätze auf Startseite")});
  cbstart->setCurrentIndex(0);
  c1->addWidget(cbstart);
  btnStartseite = new QPushButton(QStringLiteral("  &Startseite generieren"), w);
  c1->addWidget(btnStartseite);

  QVBoxLayout* c2 = nullptr;
  grid->addWidget(Column(QStringLiteral("UHS-Modul"), w, c2), 1);
  c2->addWidget(new QLabel(QStringLiteral("Elemente"), w));
  uhselemente = CheckList(QStringLiteral("uhselemente"), kUhsElemente, w);
  c2->addWidget(uhselemente, 3);
  c2->addWidget(new QLabel(QStringLiteral("Navigationsbar"), w));
  uhsnav = CheckList(QStringLiteral("uhsnav"), kUhsNav, w);
  uhsnav->setMaximumHeight(100);
  c2->addWidget(uhsnav, 1);
  cbkvk = new QCheckBox(QStringLiteral("Button \"Karte einlesen\" darstellen *"), w);
  cbkvk->setObjectName(QStringLiteral("cbkvk"));
  cbentlassen = new QCheckBox(QStringLiteral("Bei Entlassen EM+Ziel abfragen"), w);
  cbentlassen->setObjectName(QStringLiteral("cbentlassen"));
  cbbagatelle = new QCheckBox(QStringLiteral("Bagatelle-Erfassung nutzen"), w);
  cbbagatelle->setObjectName(QStringLiteral("cbbagatelle"));
  c2->addWidget(cbkvk);
  c2->addWidget(cbentlassen);
  c2->addWidget(cbbagatelle);
  auto* note = new QLabel(QStringLiteral("* = EGK Proxy auf dem jeweiligen Rechner erforderlich"), w);
  note->setWordWrap(true);
  c2->addWidget(note);
  btnUhs = new QPushButton(QStringLiteral(" UHS-Modul aktualisieren"), w);
  c2->addWidget(btnUhs);

  QVBoxLayout* c3 = nullptr;
  grid->addWidget(Column(QStringLiteral("ELW-Modul"), w, c3), 1);
  c3->addWidget(new QLabel(QStringLiteral("Buttons Seitenleiste"), w));
  btnelw = CheckList(QStringLiteral("btnelw"), kElwButtons, w);
  c3->addWidget(btnelw, 1);
  c3->addWidget(new QLabel(QStringLiteral("Anzeige bei Öffnen"), w));
  optelw = CheckList(QStringLiteral("optelw"), kElwOptionen, w);
  c3->addWidget(optelw, 1);
  btnElw = new QPushButton(QStringLiteral(" ELW-Modul aktualisieren"), w);
  c3->addWidget(btnElw);
  c3->addStretch(1);

  v->addLayout(grid, 1);
  btnZurueck = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Zurück"), w);
  auto* back = new QHBoxLayout;
  back->addWidget(btnZurueck);
  back->addStretch(1);
  v->addLayout(back);

  connect(btnZurueck, &QPushButton::clicked, this, [this] { stack->setCurrentIndex(0); });
  connect(btnStartseite, &QPushButton::clicked, this, &Tfrmvekwebkonfig::GenerateStart);
  connect(btnUhs, &QPushButton::clicked, this, &Tfrmvekwebkonfig::GenerateUhs);
  connect(btnElw, &QPushButton::clicked, this, &Tfrmvekwebkonfig::GenerateElw);
  return w;
}

void Tfrmvekwebkonfig::PageShow() {
  ini = std::make_unique<IniFile>(S(vekwebpath) + "vekweb.ini");
  const IniFile& f = *ini;
  edHost->setText(Q(f.ReadString("Database", "Hostname", "localhost")));
  edDatenbank->setText(Q(f.ReadString("Database", "Database", "C:\\Program Files\\VEK\\Server\\VEK.fdb")));
  edBenutzer->setText(Q(f.ReadString("Database", "User", "SYSDBA")));
  edPasswort->setText(Q(f.ReadString("Database", "Passwort", S(DefaultDatabasePassword()))));
  edServerHost->setText(Q(f.ReadString("VEK-Server", "Host", "localhost")));
  edServerPort->setText(Q(f.ReadString("VEK-Server", "Port", "2200")));
  edPort->setText(Q(f.ReadString("http-Server", "Port", "80")));
  lblSchluessel->setVisible(UsesDefaultTelegramKey(f));
  desktop::SetNote(lblHinweis, ReadBooleans(true));
  if (!statustimer->isActive()) statustimer->start();
  RefreshStatus();
  ResetMarks();
}

QStringList Tfrmvekwebkonfig::ReadBooleans(bool apply) {
  desktop::BoolReader r(*ini, QStringLiteral("vekweb.ini"));
  const struct {
    QCheckBox* box;
    const char* section;
    const char* key;
    bool def;
  } keys[] = {{cbssl, "http-Server", "SSL", false},
              {cbqem, "QEM", "Aktiv", false},
              {cbkvk, "KVK", "Aktiv", false},
              {cbentlassen, "Entlassen", "Aktiv", true},
              {cbbagatelle, "UHS", "Bagatelle", true}};
  for (const auto& k : keys) {
    const bool on = r.Read(k.section, k.key, k.def);
    if (apply) k.box->setChecked(on);
  }
  return r.Lines();
}

void Tfrmvekwebkonfig::ResetMarks() {
  ResetList(btnstart, kButtons);
  ResetList(navbarlist, kNavbar);
  ResetList(uhselemente, kUhsElemente);
  ResetList(uhsnav, kUhsNav);
  ResetList(btnelw, kElwButtons);
  ResetList(optelw, kElwOptionen);
}

void Tfrmvekwebkonfig::PageClose() {
  statustimer->stop();
  // Leaving saves without asking; a failure is shown and the next page
  // docks all the same.
  if (ini) desktop::Guarded([this] { btn_saveClick(); });
}

std::filesystem::path Tfrmvekwebkonfig::WebFolder() const {
  if (vekwebpath.isEmpty())
    throw std::runtime_error("Der Dienst vekwebservice ist nicht installiert.");
  return std::filesystem::path(S(vekwebpath));
}

void Tfrmvekwebkonfig::btn_saveClick() {
  WebFolder();
  if (!ini) ini = std::make_unique<IniFile>(S(vekwebpath) + "vekweb.ini");
  if (!cbssl->isChecked() && !ini->ReadBool("HTTP-Server", "SSL-Proxy", false)) {
    QMessageBox::warning(this, main_.windowTitle(),
                         QStringLiteral("Achtung: Für Ihre Installation von VEKweb ist keine "
                                        "SSL-Verschlüsselung aktiv!"));
  }
  ini->WriteString("Database", "Hostname", S(edHost->text()));
  ini->WriteString("Database", "Database", S(edDatenbank->text()));
  ini->WriteString("Database", "user", S(edBenutzer->text()));
  ini->WriteString("Database", "Passwort", S(edPasswort->text()));
  ini->WriteString("VEK-Server", "Host", S(edServerHost->text()));
  ini->WriteString("VEK-Server", "Port", S(edServerPort->text()));
  ini->WriteString("http-Server", "Port", S(edPort->text()));
  ini->WriteBool("http-Server", "SSL", cbssl->isChecked());
  ini->WriteBool("QEM", "Aktiv", cbqem->isChecked());
  QStringList notes = ReadBooleans(false);
  notes << desktop::RestartNote();
  desktop::SetNote(lblHinweis, notes);
  // Started as a program of its own (no shell, no arguments), not awaited;
  // a missing one shows nothing.
  desktop::StartProgram(vekwebpath + QStringLiteral("compiler.exe"));
}

void Tfrmvekwebkonfig::RefreshStatus() {
  if (!main_.bvekweb) return;
  const bool running = IsServiceRunning(kVekwebservice);
  lblStatus->setText(running ? QStringLiteral("VEKweb ist gestartet.") : QStringLiteral("VEKweb ist beendet."));
  btnBeenden->setVisible(running);
  btnStarten->setVisible(!running);
}

void Tfrmvekwebkonfig::GenerateStart() {
  GenerateStartPage(WebFolder(), CheckedEntries(btnstart), CheckedEntries(navbarlist),
                    cbstart->currentIndex() + 1);
}

void Tfrmvekwebkonfig::GenerateUhs() {
  const std::filesystem::path web = WebFolder();
  if (IsChecked(uhselemente, kDiagnoseUnterName) && IsChecked(uhselemente, kBereichDiagnose)) {
    QMessageBox::information(this, main_.windowTitle(),
                             QStringLiteral("<Diagnose unter Name> kann nicht aktiviert werden, wenn der "
                                            "Bereich \"Diagnose / Maßnahme\" eingeblendet ist."));
    Entry(uhselemente, kDiagnoseUnterName)->setCheckState(Qt::Unchecked);
  }
  GenerateUhsPages(web, CheckedEntries(uhsnav), CheckedEntries(uhselemente), cbentlassen->isChecked(),
                   cbbagatelle->isChecked());
  if (!ini) ini = std::make_unique<IniFile>(S(vekwebpath) + "vekweb.ini");
  ini->WriteBool("KVK", "Aktiv", cbkvk->isChecked());
}

void Tfrmvekwebkonfig::GenerateElw() {
  ElwOptions o;
  o.einsatzdaten = optelw->item(0)->checkState() == Qt::Checked;
  o.neuerEintrag = optelw->item(1)->checkState() == Qt::Checked;
  o.emHinzufuegen = optelw->item(2)->checkState() == Qt::Checked;
  o.einruecken = optelw->item(3)->checkState() == Qt::Checked;
  GenerateElwPage(WebFolder(), CheckedEntries(btnelw), o);
}

}  // namespace vek::konfig
