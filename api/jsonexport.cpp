/*
 * Answers a request for a named export by running the SQL template stored under that name and
 * returning its rows as a JSON array with one object per row. DoJSONExport sets the order: the
 * role's right to the template, the template text, the parameter check, execution, then
 * serialisation. The answer gets its body only after the last row is written, so a failure part
 * way is logged and leaves no half-finished JSON behind.
 */
#include "api/jsonexport.h"

#include <rapidjson/writer.h>

#include <exception>
#include <memory>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/db_query.h"
#include "core/json.h"
#include "core/json_record.h"
#include "core/logfile.h"
#include "core/pagefiles.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/rights.h"
#include "core/sitedispatch.h"
#include "core/sqlblocks.h"
#include "core/webcontext.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kNotAllowed = "Keine Berechtigung zum Aufrufen der Vorlage.";

// The name is checked first because it later becomes part of a file path. A missing json.dat or a
// missing entry for the role refuses.
bool Allowed(const std::filesystem::path& programFolder, const std::string& role,
             const std::string& name) {
  if (!IsPlainTemplateName(name)) return false;
  const auto rights = paths::ResolveNoCase(programFolder, "json.dat");
  return rights && IniFile(*rights).ReadBool(role, name, false);
}

// The statement of a template: json/<name>.sql, found without letter case
// and lying inside the folder json (links resolved).
std::string ReadJsonTemplate(const std::filesystem::path& programFolder, const std::string& name) {
  const std::string logical = "json\\" + name + ".sql";
  const auto folder = paths::ResolveNoCase(programFolder, "json");
  const auto file = paths::ResolveNoCase(programFolder, logical);
  if (!folder || !file || !paths::IsInside(*file, *folder))
    throw std::runtime_error("Vorlage " + name + " nicht vorhanden.");
  return text::Trim(pagefiles::ReadPageFile(programFolder, logical)->text);
}

// The writer's output: the answer's own text, so that the rows are written
// into it as they are read and nothing holds the whole text twice.
struct TextOutput {
  using Ch = char;
  // Only a reference, so the string must outlive the writer.
  std::string& text;
  void Put(char c) { text.push_back(c); }
  void Flush() {}
};

// Expects an open query on its first row; without rows the result is "[]".
std::string RowsAsJson(Query& query) {
  std::string out;
  TextOutput buffer{out};
  rapidjson::Writer<TextOutput> writer(buffer);
  writer.StartArray();
  const int columns = query.FieldCount();
  for (; !query.Eof(); query.Next()) {
    MakeRoomForRows(out);
    writer.StartObject();
    for (int c = 0; c < columns; ++c) {
      const FieldValue field = query.Field(c);
      const std::string& name = field.name();
      // Every value becomes a JSON string, numbers included: a field with the text 7 is written as
      // "7", not 7.
      const std::string value = JSONExportEscape(field.AsString());
      writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
      writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
  }
  writer.EndArray();
  return out;
}

}  // namespace

// ".." is refused anywhere, so "a..b" fails while "a.b" passes.
bool IsPlainTemplateName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    // Where char is signed, the UTF-8 byte 0xC3 would be -61 and count as a control character;
    // unsigned it is 195 and passes.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

void DoJSONExport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string name = GetParam("data", request);
    if (name.empty()) return;
    const WebContext ctx = CurrentWebContext();
    const std::filesystem::path folder = ctx.ProgramFolder();
    if (!Allowed(folder, sitedispatch::Role(session), name)) {
      SendErrorPage(kNotAllowed, response);
      return;
    }
    // The inner block gives template and database failures their own log prefix.
    try {
      auto con = NewConnection(ctx.pool);
      auto query = NewQuery(*con);
      query->SetStreaming(true);  // the rows are written as they come
      const std::string sql = ReadJsonTemplate(folder, name);
      const PageRequest page = sitedispatch::MakePageRequest(request, ctx);
      if (!CheckParams(page, session)) {
        response.SetStatus(403);
        response.SetText({});
        return;
      }
      ParseandExecute(*query, sql, page, session);
      // Without an open result there are no rows to read, so this ends in the log.
      if (!query->Active()) throw std::runtime_error("Die Abfrage der Vorlage " + name + " lief nicht.");
      std::string json = RowsAsJson(*query);
      response.SetContentType("application/json");
      response.SetCharset("utf-8");
      response.SetText(std::move(json));
    } catch (const std::exception& e) {
      addlogsync(std::string("Fehler bei DoJSONExport: ") + e.what());
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler JSON: ") + e.what());
  }
}

}  // namespace vek
