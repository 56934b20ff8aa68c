// The situation module on a real database: a program folder made from the
// default installation (pages, showsite.dat, actions.dat), the module's
// slots filled, telegrams through the real telegram link to the stand-in
// central server, and sessions of a situation administrator and of a plain
// user.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/actiondispatch.h"
#include "core/telegramsender.h"
#include "core/webcontext.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "situation/situationmodule.h"
#include "support/formencode.h"
#include "support/logcapture.h"
#include "support/standin.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace lagetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An action's answer and the telegrams it sent, in order.
struct Outcome {
  std::string text;
  std::vector<std::string> telegrams;
};

// Database and telegram link are static and live for the whole suite; folder, log capture and
// sessions are members and so new for each test. SetUp puts the shared tables and the global vek
// hooks back into a fixed state, which keeps the tests independent of their order.
class LageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new vektest::TestDatabase();
    db_->RegisterVek();
    link_ = new vektest::StandInLink();
    standIn_ = &link_->standIn();
    client_ = &link_->client();
    // The link announces itself first; those telegrams belong to no action.
    standIn_->Received("KONFIG|USER|VEKWEB", 10s, 0);
  }
  static void TearDownTestSuite() {
    delete link_;
    delete db_;
  }

  void SetUp() override {
    ASSERT_TRUE(client_->Connected()) << "telegram link to the stand-in is down";
    const fs::path folder = dir_.path();
    const fs::path install = fs::path(VEK_SOURCE_DIR) / "install";
    fs::copy(install / "html", folder / "html", fs::copy_options::recursive);
    fs::copy_file(install / "showsite.dat", folder / "showsite.dat");
    fs::copy_file(install / "actions.dat", folder / "actions.dat");
    fs::copy_file(install / "saveform.ini", folder / "saveform.ini");
    // Binary mode keeps the written \r\n as it is; text mode on Windows would turn it into \r\r\n.
    std::ofstream(folder / "vekweb.ini", std::ios::binary) << "[Pruefsumme]\r\nWort=QRZ\r\n";
    vek::WebContext ctx;
    ctx.programFolder = folder;
    vek::SetWebContext(ctx);
    // No capture is needed because client_ is static; TearDown removes the sender before the link
    // is deleted.
    vek::SetTelegramSender([](std::string_view t) { client_->sendtelegramm(t); });
    vek::ResetActionHandlers();
    vek::RegisterSituationModule();
    // The database outlives the test, so earlier rows must go first; otherwise the fixed IDs below
    // would be inserted a second time.
    for (const char* table : {"LF_LAGEN", "LF_FUNKTIONEN_LAGE", "LF_NACHRICHTEN", "LF_NACHRICHTEN_EMPF",
                              "LF_NACHRICHTEN_VERLAUF_EMPF", "LF_NACHRICHTEN_TAGS", "LF_EINSAETZE",
                              "ETB_TYPEN", "EINSATZVERLAUF", "LF_FUNKTIONEN", "BENUTZER"})
      db_->Exec(std::string("DELETE FROM ") + table);
    // ELW is also the start of ELW 1 and ELW 2, so a comparison by prefix finds three rows where
    // an exact one finds one.
    db_->Exec("INSERT INTO LF_FUNKTIONEN (FUNKTION) VALUES ('ELW'), ('ELW 1'), ('ELW 2'), ('S2'), "
              "('Abschnitt Nord')");
    // The session below says anna while the row says Anna, so finding her row by name needs a
    // lookup that ignores case.
    db_->Exec("INSERT INTO BENUTZER (BENUTZERNAME, LAGEADMIN) VALUES ('Anna', 1), ('bert', 0)");
    db_->Exec("INSERT INTO LF_LAGEN (ID, NAME, AKTIV, ALLFUNKTIONS) VALUES (1, 'Unwetter', 1, 1), "
              "(2, 'Stadtfest', 1, 0), (3, 'Altlage', 0, 1)");
    // Situation 2 has ALLFUNKTIONS 0, and this lone row names ELW 1, which is anna's function and
    // not bert's.
    db_->Exec("INSERT INTO LF_FUNKTIONEN_LAGE (LAGE, FUNKTION, AKTIV) VALUES (2, 'ELW 1', 1)");
    db_->Exec("INSERT INTO ETB_TYPEN (TYP, AUFTRAG) VALUES ('Lagemeldung', 0), ('Auftrag', 1)");
    Login(anna_, "anna", "ELW 1", "1");
    Login(bert_, "bert", "S2", "1");
  }
  void TearDown() override {
    vek::SetTelegramSender(nullptr);
    vek::ResetActionHandlers();
    vek::ResetWebContext();
  }

  static void Login(vek::WebSession& s, const std::string& user, const std::string& funktion,
                    const std::string& lage) {
    s.SetValue("benutzer", user);
    s.SetValue("funktion", funktion);
    s.SetValue("userlevel", "elw");
    s.SetValue("lageID", lage);
  }

  // Runs the action; the telegrams are those the stand-in received before a
  // marker sent right after the action.
  Outcome Act(const vektest::FormPairs& form, vek::WebSession& session) {
    // Taken before the action, so that telegrams of an earlier Act stay out of this outcome.
    const std::size_t from = standIn_->Lines();
    vek::http::HttpRequest request("POST", "/service.html",
                                   {{"Content-Type", "application/x-www-form-urlencoded"}},
                                   vektest::FormEncode(form), "127.0.0.1", 40000, false);
    vek::http::HttpResponse response;
    vek::doaction(request, response, &session);
    const std::string marker = "TEST|MARKE|" + std::to_string(++markers_);
    client_->sendtelegramm(marker);
    // Action and marker use the same client, so once the marker is there the action's telegrams
    // are too. EXPECT and not ASSERT, since a function with a return value cannot use a fatal
    // assertion.
    EXPECT_TRUE(standIn_->Received(marker, 10s, from)) << marker;
    Outcome out{response.text(), standIn_->TelegramsSince(from)};
    // With A and B sent, the list is A, B, marker, and A, B remain. An action that sends nothing
    // leaves an empty list.
    if (!out.telegrams.empty() && out.telegrams.back() == marker) out.telegrams.pop_back();
    return out;
  }

  static std::string Scalar(const std::string& sql) { return db_->Scalar(sql); }
  static std::vector<std::vector<std::string>> Rows(const std::string& sql) { return db_->Rows(sql); }

  static inline vektest::TestDatabase* db_ = nullptr;
  static inline vektest::StandInLink* link_ = nullptr;
  static inline vektest::StandIn* standIn_ = nullptr;
  static inline vek::TTelegramClient* client_ = nullptr;
  // Static, so the numbers run on through the suite and no two actions share a marker.
  static inline int markers_ = 0;
  vektest::TempDir dir_;
  vektest::LogCapture log_;
  vek::WebSession anna_{"s1", "127.0.0.1"};
  vek::WebSession bert_{"s2", "127.0.0.1"};
};

using Telegrams = std::vector<std::string>;

}  // namespace lagetest
