#include "konfig/vekconnectioninfo.h"

#include <unistd.h>

#include <climits>
#include <sstream>
#include <stdexcept>

#include "konfig/konfigsettings.h"
#include "konfig/xmlpath.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace vek::konfig {
namespace {

constexpr const char* kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

bool IsXmlText(const std::string& s) { return s.rfind("<?xml", 0) == 0; }

}  // namespace

std::string ComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool IsLocalServerName(const std::string& name) {
  return name == "localhost" || name == text::AsciiLower(ComputerName()) || name == "127.0.0.1";
}

void TVEKDatabaseConnectionInfo::Reset() {
  ServerName = "127.0.0.1";
  DatabaseName = "VEKdb";
  Username = "root";
  Password = StandardPasswort();
  DBVersionMin.clear();
  SSLCertificate.clear();
  SSLKey.clear();
  CACertificate.clear();
  ServerPort = 3306;
  SSLConnection = true;
}

std::string TVEKDatabaseConnectionInfo::ToKonfigXML(bool encodeBase64) const {
  pugi::xml_document doc;
  pugi::xml_node konfig = doc.append_child("VEKdatenbank").append_child("Konfig");
  pugi::xml_node server = konfig.append_child("ServerName");
  server.append_attribute("lokal").set_value(IsLokal() ? "1" : "0");
  server.text().set(ServerName.c_str());
  konfig.append_child("ServerPort").text().set(std::to_string(ServerPort).c_str());
  konfig.append_child("DatabaseName").text().set(DatabaseName.c_str());
  konfig.append_child("Username").text().set(Username.c_str());
  konfig.append_child("Password").text().set(Password.c_str());
  konfig.append_child("SSL").text().set(SSLConnection ? "1" : "0");
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  const std::string xml = kXmlDeclaration + out.str();
  return encodeBase64 ? base64::Encode(xml) : xml;
}

void TVEKDatabaseConnectionInfo::ParseKonfigXML(const std::string& xmlKonfig) {
  std::string xml = xmlKonfig;
  if (!IsXmlText(xml)) {
    auto decoded = base64::DecodeLenient(xml);
    if (decoded) xml = *decoded;
    if (!IsXmlText(xml)) throw std::runtime_error("XML-Datenfehler: " + xmlKonfig);
  }
  Reset();
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
  if (!parsed) throw std::runtime_error(std::string("XML-Datenfehler: ") + parsed.description());
  pugi::xml_node top = doc.child("VEKdatenbank");
  if (!top) throw std::runtime_error("XML-Datenfehler: \"\\VEKdatenbank\\\" nicht gefunden");
  pugi::xml_node konfig = top.child("Konfig");
  if (!konfig) throw std::runtime_error("XML-Datenfehler: \"VEKdatenbank\\Konfig\" nicht gefunden");
  ServerName = XMLPathText(konfig, "ServerName", "");
  ServerPort = XMLPathInt(konfig, "ServerPort", -1);
  DatabaseName = XMLPathText(konfig, "DatabaseName", "");
  Username = XMLPathText(konfig, "Username", "");
  Password = XMLPathText(konfig, "Password", "");
  SSLConnection = XMLPathBool(konfig, "SSL", false);
}

std::string TVEKDatabaseConnectionInfo::ToInfoString() const {
  return "mariadb://" + Username + ":****@" + ServerName + ":" + std::to_string(ServerPort) + "/" +
         DatabaseName;
}

bool TVEKDatabaseConnectionInfo::IsLokal() const { return IsLocalServerName(ServerName); }

}  // namespace vek::konfig
