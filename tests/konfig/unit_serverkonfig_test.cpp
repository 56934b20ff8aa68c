// The records of the tool: version comparison, the connection info's XML
// form and info text, and VEKServer.ini read and written on file fixtures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "konfig/vekconnectioninfo.h"
#include "konfig/vekdatabase.h"
#include "konfig/vekserverkonfig.h"
#include "platform/base64.h"
#include "platform/httpsget.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/tempdir.h"

using vek::konfig::TVEKDatabaseConnectionInfo;
using vek::konfig::TVEKServerKonfig;

TEST(KonfigVersions, CompareAsNumbersWithMissingPartsZero) {
  struct Case {
    const char* a;
    const char* b;
    bool atLeast;
  } cases[] = {
      {"4.2", "4.2.0", true}, {"4.2.0", "4.2", true}, {"4.10", "4.9", true}, {"4.2", "4.3", false},
      {"5", "4.99.99", true}, {"4.2.x", "4.2", false}, {"4. 2", "4.2", false}, {"4.2", "4.2.1", false},
      {"10.0.1", "9.9", true}, {"", "1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::konfig::CompareVersions(c.a, c.b), c.atLeast) << c.a << " vs " << c.b;
}

TEST(KonfigConnectionInfo, XmlFormInfoTextAndRoundTrip) {
  vektest::TempDir dir;
  vek::paths::SetProgramFolder(dir.path());
  TVEKDatabaseConnectionInfo info;
  info.Reset();
  EXPECT_EQ(info.Password, "XQJ");
  EXPECT_EQ(info.ToInfoString(), "mariadb://root:****@127.0.0.1:3306/VEKdb");
  EXPECT_EQ(info.ToKonfigXML(false),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><VEKdatenbank><Konfig>"
            "<ServerName lokal=\"1\">127.0.0.1</ServerName><ServerPort>3306</ServerPort>"
            "<DatabaseName>VEKdb</DatabaseName><Username>root</Username><Password>XQJ</Password>"
            "<SSL>1</SSL></Konfig></VEKdatenbank>");
  dir.Write("vekkonfig.ini", "[Datenbank]\r\nStandardPasswort=Anders\r\n");
  info.Reset();
  EXPECT_EQ(info.Password, "Anders");

  info.ServerName = "db.example";
  info.ServerPort = 3307;
  info.DatabaseName = "VEKdb2";
  info.Username = "ädmin";
  info.Password = "p<&\"ä> x";
  info.SSLConnection = false;
  info.DBVersionMin = "4.0";
  info.CACertificate = "/etc/ca.pem";
  for (bool base64 : {false, true}) {
    SCOPED_TRACE(base64);
    const std::string text = info.ToKonfigXML(base64);
    if (base64) {
      auto decoded = vek::base64::DecodeStrict(text);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(*decoded, info.ToKonfigXML(false));  // the UTF-8 bytes, not "?"
    } else {
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_string(text.c_str()));
      EXPECT_STREQ(doc.child("VEKdatenbank").child("Konfig").child("Password").text().get(), "p<&\"ä> x");
    }
    TVEKDatabaseConnectionInfo back;
    back.ParseKonfigXML(text);
    EXPECT_EQ(back.ServerName, "db.example");
    EXPECT_EQ(back.ServerPort, 3307);
    EXPECT_EQ(back.DatabaseName, "VEKdb2");
    EXPECT_EQ(back.Username, "ädmin");
    EXPECT_EQ(back.Password, "p<&\"ä> x");
    EXPECT_FALSE(back.SSLConnection);
    EXPECT_EQ(back.DBVersionMin, "");  // not part of the form
    EXPECT_EQ(back.CACertificate, "");
  }
  struct Bad {
    std::string text;
    std::string error;
  } bad[] = {
      {"kein xml", "XML-Datenfehler: kein xml"},
      {"<?xml version=\"1.0\"?><Anders/>", "XML-Datenfehler: \"\\VEKdatenbank\\\" nicht gefunden"},
      {"<?xml version=\"1.0\"?><VEKdatenbank/>", "XML-Datenfehler: \"VEKdatenbank\\Konfig\" nicht gefunden"},
  };
  for (const auto& b : bad) {
    TVEKDatabaseConnectionInfo x;
    try {
      x.ParseKonfigXML(b.text);
      ADD_FAILURE() << b.text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), b.error);
    }
  }
  TVEKDatabaseConnectionInfo sparse;
  sparse.ParseKonfigXML("<?xml version=\"1.0\"?><VEKdatenbank><Konfig><ServerPort>abc</ServerPort></Konfig></VEKdatenbank>");
  EXPECT_EQ(sparse.ServerPort, -1);
  EXPECT_EQ(sparse.ServerName, "");
  EXPECT_FALSE(sparse.SSLConnection);

  for (const auto& [name, local] : std::vector<std::pair<std::string, bool>>{
           {"localhost", true}, {"127.0.0.1", true}, {vek::text::AsciiLower(vek::konfig::ComputerName()), true},
           {"LOCALHOST", false}, {"db.example", false}}) {
    TVEKDatabaseConnectionInfo i;
    i.ServerName = name;
    EXPECT_EQ(i.IsLokal(), local) << name;
  }
}

namespace {

struct LoadCase {
  const char* name;
  std::string ini;
  std::string error;  // empty: loads
  std::function<void(const TVEKServerKonfig&)> check;
};

}  // namespace

TEST(KonfigServerFile, EdgeCasesOfTheLoader) {
  vektest::TempDir dir;
  vek::paths::SetProgramFolder(dir.path() / "tool");
  const std::string folder = (dir.path() / "tool").string() + "/";
  const std::string upperHost = vek::text::AsciiUpper(vek::konfig::ComputerName());
  const LoadCase cases[] = {
      {"no keys", "", "",
       [&](const TVEKServerKonfig& k) {
         EXPECT_EQ(k.TCPServer.ServerPort, 2200);
         EXPECT_EQ(k.TCPServer.TimeoutAnmeldung, 30);
         EXPECT_EQ(k.TCPServer.TimeoutLebenszeichen, 60);
         EXPECT_EQ(k.TCPServer.TimeoutConnection, 130);
         EXPECT_FALSE(k.TCPServer.DNSresolve);
         EXPECT_EQ(k.Logging.LogLevel, 5);
         EXPECT_EQ(k.Logging.LogLevelAAOServer, 5);
         EXPECT_EQ(k.Logging.LogLevelDispatcher, 5);
         EXPECT_EQ(k.Pfade.Application, folder);
         EXPECT_EQ(k.Pfade.Temp, folder + "tmp/");
         EXPECT_EQ(k.Pfade.Logging, folder + "log/");
         EXPECT_EQ(k.VEKDatenbank.ServerName, "127.0.0.1");
         EXPECT_EQ(k.VEKDatenbank.ServerPort, 3306);
         EXPECT_EQ(k.VEKDatenbank.DatabaseName, "VEKdb");
         EXPECT_EQ(k.VEKDatenbank.Username, "root");
         EXPECT_EQ(k.VEKDatenbank.Password, "");
         EXPECT_EQ(k.ProxyServer.Port, 80);
         EXPECT_FALSE(k.ProxyServer.IsSet());
         EXPECT_EQ(k.Schnittstellen.Retries, 3);
         EXPECT_EQ(k.Schnittstellen.TimeoutForceDispatcher, 60);
         EXPECT_FALSE(k.Schnittstellen.EnableAlarmAnalog || k.Schnittstellen.EnableAlarmPocsag ||
                      k.Schnittstellen.EnableAlarmTetra || k.Schnittstellen.EnableStatusquittungFMS ||
                      k.Schnittstellen.EnableStatusquittungTetra);
       }},
      {"level -1", "[Logging]\r\nLevel=-1\r\n", "Wert für Log-Level ausserhalb des erlaubten Bereichs",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.TCPServer.ServerPort, 4711); }},
      {"level -10", "[Logging]\r\nLevel=-10\r\n", "Wert für Log-Level ausserhalb des erlaubten Bereichs", {}},
      {"level 12", "[Logging]\r\nLevel=12\r\n", "", [](const TVEKServerKonfig& k) { EXPECT_EQ(k.Logging.LogLevel, 12); }},
      {"level -11", "[Logging]\r\nLevel=-11\r\n", "",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.Logging.LogLevelAAOServer, -11); }},
      {"AAOServer -1", "[Logging]\r\nLevel=7\r\nAAOServer=-1\r\nDispatcher=2\r\n", "",
       [](const TVEKServerKonfig& k) {
         EXPECT_EQ(k.Logging.LogLevelAAOServer, 7);
         EXPECT_EQ(k.Logging.LogLevelDispatcher, 2);
       }},
      {"AAOServer -2", "[Logging]\r\nLevel=7\r\nAAOServer=-2\r\n",
       "Wert für Log-Level AAOServer ausserhalb des erlaubten Bereichs",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.Logging.LogLevel, 7); }},
      {"Dispatcher -10", "[Logging]\r\nDispatcher=-10\r\n",
       "Wert für Log-Level Dispatcher ausserhalb des erlaubten Bereichs",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.Logging.LogLevelAAOServer, 5); }},
      {"Dispatcher -11", "[Logging]\r\nDispatcher=-11\r\n", "",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.Logging.LogLevelDispatcher, -11); }},
      {"LocalHost", "[Datenbank]\r\nHostname=LocalHost\r\n", "",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.VEKDatenbank.ServerName, "127.0.0.1"); }},
      {"own name in capitals", "[Datenbank]\r\nHostname=" + upperHost + "\r\n", "",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.VEKDatenbank.ServerName, "127.0.0.1"); }},
      {"other host in capitals", "[Datenbank]\r\nHostname=DB.Example.ORG\r\nPort=3307\r\nPassword=geheim\r\n", "",
       [](const TVEKServerKonfig& k) {
         EXPECT_EQ(k.VEKDatenbank.ServerName, "db.example.org");
         EXPECT_EQ(k.VEKDatenbank.ServerPort, 3307);
         EXPECT_EQ(k.VEKDatenbank.Password, "geheim");
       }},
      {"port not a number", "[Server]\r\nPort=zwei\r\n", "",
       [](const TVEKServerKonfig& k) { EXPECT_EQ(k.TCPServer.ServerPort, 2200); }},
      {"switches and proxy", "[Schnittstellen]\r\nEnableAlarmTETRA=1\r\nEnableStatusquittungFMS=2\r\n"
       "[Proxy]\r\nServer=proxy\r\nPort=3128\r\nUser=u\r\nPasswort=p\r\n", "",
       [](const TVEKServerKonfig& k) {
         EXPECT_TRUE(k.Schnittstellen.EnableAlarmTetra);
         EXPECT_TRUE(k.Schnittstellen.EnableStatusquittungFMS);
         EXPECT_FALSE(k.Schnittstellen.EnableAlarmPocsag);
         EXPECT_EQ(k.ProxyServer.Server, "proxy");
         EXPECT_EQ(k.ProxyServer.Port, 3128);
         EXPECT_EQ(k.ProxyServer.Password, "p");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.Write("VEKServer.ini", c.error.empty() ? c.ini : "[Server]\r\nPort=4711\r\n" + c.ini);
    TVEKServerKonfig k;
    k.Dateiname = file.string();
    try {
      k.LadeEinstellungen();
      EXPECT_EQ(c.error, "");
    } catch (const vek::konfig::RangeError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
    if (c.check) c.check(k);
  }
  TVEKServerKonfig none;
  EXPECT_THROW(none.LadeEinstellungen(), vek::konfig::FileNotFoundError);
  try {
    TVEKServerKonfig missing((dir.path() / "fehlt.ini").string());
    ADD_FAILURE();
  } catch (const vek::konfig::FileNotFoundError& e) {
    EXPECT_EQ(e.what(), "Konfigurationsdatei " + (dir.path() / "fehlt.ini").string() + " konnte nicht gefunden werden.");
  }
}

TEST(KonfigServerFile, WriteThenReadKeepsOtherLines) {
  vektest::TempDir dir;
  vek::paths::SetProgramFolder(dir.path());
  const std::string original =
      "; Konfiguration des VEK-Servers\r\n[Server]\r\nPort=2300\r\nUnbekannt=bleibt\r\n\r\n"
      "[Logging]\r\nLevel=6\r\nAAOServer=6\r\nDispatcher=3\r\n[Datenbank]\r\nHostname=DB.Example\r\n"
      "Password=alt\r\n# Kommentar\r\n[Eigenes]\r\nX=1\r\n";
  const auto file = dir.Write("VEKServer.ini", original);
  TVEKServerKonfig k(file.string());
  EXPECT_EQ(k.Logging.LogLevelAAOServer, 6);
  k.SpeicherEinstellungen();
  const std::string written = vektest::ReadFile(file);
  for (const char* kept : {"; Konfiguration des VEK-Servers\r\n", "Unbekannt=bleibt\r\n", "Hostname=DB.Example\r\n",
                           "# Kommentar\r\n", "[Eigenes]\r\nX=1\r\n", "AAOServer=-1\r\n", "Dispatcher=3\r\n"})
    EXPECT_NE(written.find(kept), std::string::npos) << kept;
  // Changing only Level moves the AAOServer level along with it.
  vek::IniFile(file).WriteInteger("Logging", "Level", 8);
  TVEKServerKonfig again(file.string());
  EXPECT_EQ(again.Logging.LogLevelAAOServer, 8);
  EXPECT_EQ(again.Logging.LogLevelDispatcher, 3);
  EXPECT_EQ(again.VEKDatenbank.ServerName, "db.example");
  EXPECT_EQ(again.VEKDatenbank.Password, "alt");

  // A file written from scratch has no Hostname and is private.
  const std::string fresh = (dir.path() / "neu.ini").string();
  k.SpeicherEinstellungen(fresh);
  EXPECT_FALSE(vek::IniFile(fresh).ValueExists("Datenbank", "Hostname"));
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TVEKServerKonfig back(fresh);
  EXPECT_EQ(back.VEKDatenbank.ServerName, "127.0.0.1");
  EXPECT_EQ(back.TCPServer.ServerPort, 2300);
  TVEKServerKonfig unnamed;
  EXPECT_THROW(unnamed.SpeicherEinstellungen(), vek::konfig::FileNotFoundError);
}

TEST(KonfigServerFile, ProxyRecordAuthenticatesOnlyWithUserAndPassword) {
  struct Case {
    const char* user;
    const char* password;
    const char* expectedUser;
  } cases[] = {{"u", "p", "u"}, {"u", "", ""}, {"", "p", ""}};
  for (const auto& c : cases) {
    vek::konfig::TKonfigProxyServer r{"proxy", 8080, c.user, c.password};
    vek::https::Proxy p{"alt", 1, "alt", "alt"};
    r.Assign(p);
    EXPECT_EQ(p.host, "proxy");
    EXPECT_EQ(p.port, 8080);
    EXPECT_EQ(p.user, c.expectedUser);
    EXPECT_EQ(p.password, std::string(c.expectedUser).empty() ? "" : "p");
  }
}
