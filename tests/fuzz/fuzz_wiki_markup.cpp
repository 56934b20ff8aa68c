// libFuzzer entry of the wiki markup on a real database (the test server of
// scripts/testdb, a fresh database of its own with a few pages, contacts,
// units and equipment, some pages including themselves). The first byte
// says whether a session is logged in; the rest is the page text, up to an
// 0xFF byte, then the page's address. The page is expanded and converted
// as the wiki route does: IncludeEntries (bounded in passes and size), then
// FormatWiki. Failures come back as text; anything escaping is a finding.
// Built and run by scripts/fuzz (a few seconds in CI; the test server must run).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/pageservices.h"
#include "core/websession.h"
#include "platform/paths.h"
#include "situation/wikimarkup.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

vektest::TestDatabase* g_db = nullptr;
vek::WebSession* g_session = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vek::DbLibraryInit();
  g_db = new vektest::TestDatabase();
  g_db->Exec(
      "INSERT INTO wiki_eintraege (KATEGORIE, BEZEICHNUNG, WIKI) VALUES "
      "('start', 'index', 'Start **fett** [[s:innen|innen]]'), ('s', 'selbst', 'x{eintrag}s:selbst{/eintrag}'), "
      "('s', 'doppelt', '{eintrag}s:doppelt{/eintrag}{eintrag}s:doppelt{/eintrag}'), "
      "('s', 'aussen', 'A[{eintrag}s:innen{/eintrag}]'), ('s', 'innen', '**I** {kontakt}Stadtwerke{/kontakt}')");
  g_db->Exec(
      "INSERT INTO KONTAKTE (NAME, FUNKTION, ADRESSE) VALUES "
      "('Stadtwerke', 'Energie', 'Weg 1\\r\\nOrt'), ('A & <B> **c** [[x|y]]', 'Energie', NULL)");
  g_db->Exec(
      "INSERT INTO EINSATZMITTEL (RUFNAME, TYP, STANDORT, WACHE, ZUSATZ) VALUES ('HLF 1', 'HLF', 'Nord', 'FW', NULL)");
  g_db->Exec(
      "INSERT INTO AUSRUESTUNG (BEZEICHNUNG, KATEGORIE) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
      "ALL SELECT i + 1 FROM n WHERE i < 40) SELECT CONCAT('Teil ', i), 'Viel' FROM n");
  static vektest::TempDir dir;
  dir.Write("vekweb.ini", "[Wiki]\r\ndir=wiki\r\n");
  dir.Write("wiki/start/plan.pdf", "%PDF-1.4");
  vek::paths::SetProgramFolder(dir.path());
  auto services = std::make_shared<vek::PageServices>();
  services->organisation = "FW <Test>";
  vek::SetPageServices(services);
  g_session = new vek::WebSession("fuzz", "127.0.0.1");
  g_session->SetValue("funktion", "Einsatzleiter <EL>");
  g_session->SetValue("benutzer", "Bea **B**");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = rest.find('\xFF');
  const std::string text(rest.substr(0, split));
  const std::string address(split == std::string_view::npos ? "Start:Index" : rest.substr(split + 1));
  vek::WebSession* session = data[0] & 1 ? g_session : nullptr;
  vek::DbPool* pool = &g_db->pool();
  (void)vek::FormatWiki(vek::IncludeEntries(text, pool), address, session, pool);
  return 0;
}
