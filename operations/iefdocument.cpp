/*
 * Turns the bytes of an IEF file into plain structs that the import can write without looking at
 * the JSON again. The bytes are decoded and parsed into one tree; the top-level shape is checked
 * next, and only then are the operation, journal, units and sections copied out of it. A
 * structural fault at any stage leaves through the same exception, so a caller gets either a
 * complete document or none. The section tree comes out as a flat list whose order carries the
 * parentage.
 */
#include "operations/iefdocument.h"

#include <optional>

#include "core/json.h"
#include "operations/ief.h"
#include "platform/text.h"

namespace vek {

namespace {

// Does not return, so callers may dereference the pointer or optional they have just tested.
[[noreturn]] void Refuse(const std::string& why) {
  throw IEFDocumentError("Die IEF-Datei kann nicht eingelesen werden: " + why);
}

// A member that, when present, must be an array of objects.
const JsonValue* ObjectArray(const JsonValue& object, std::string_view name, std::string_view where) {
  const JsonValue* member = object.Member(name);
  if (!member) return nullptr;
  // For the lists below a section the label becomes "sections.subsections", whatever their depth.
  const std::string label = where.empty() ? std::string(name) : std::string(where) + "." + std::string(name);
  if (!member->IsArray()) Refuse("\"" + label + "\" ist keine Liste.");
  for (const JsonValue& e : member->elements())
    if (!e.IsObject()) Refuse("\"" + label + "\" enthält ein Element, das kein Objekt ist.");
  return member;
}

// A text member: every JSON escape resolved, then "&lt;" and "&gt;" turned
// back (the writer puts them for angle brackets), cut to the characters
// given.
std::string Text(const JsonValue& node, std::string_view path, std::size_t cut = std::string::npos) {
  // The angle brackets are restored before the cut, so "&lt;" counts as one character and is never
  // split.
  const std::string s = JSONAnglesBack(JSONTreeText(node, path));
  return cut == std::string::npos ? s : text::Utf8Left(s, cut);
}

// The comparison is exact; any other kind, the empty one included, passes through unchanged.
std::string JournalWord(const std::string& kind) {
  if (kind == "LOG") return "Dokumentation";
  if (kind == "REQUEST") return "Anforderung";
  if (kind == "SITUATION") return "Lagemeldung";
  if (kind == "INFO") return "Meldung";
  return kind;
}

// The values are positional in the order of IEFSection: channel comes before callsign.
IEFSection ReadSection(const JsonValue& s, bool main) {
  return IEFSection{Text(s, "id"), Text(s, "name", 200), Text(s, "officerInCharge.name", 200),
                 Text(s, "officerInCharge.channel", 100), Text(s, "officerInCharge.callsign", 50), main};
}

IEFDocument Read(const JsonValue& root) {
  if (!root.IsObject()) Refuse("Das Dokument ist kein JSON-Objekt.");
  const JsonValue* basic = root.Member("basicData");
  if (!basic || !basic->IsObject()) Refuse("\"basicData\" fehlt oder ist kein Objekt.");
  // Null from here on means the list is absent, which is allowed and leaves the result's vector
  // empty.
  const JsonValue* journal = ObjectArray(root, "journal", "");
  const JsonValue* units = ObjectArray(root, "units", "");
  const JsonValue* sections = ObjectArray(root, "sections", "");

  IEFDocument d;
  IEFOperation& op = d.op;
  op.ort = Text(root, "basicData.location.completeAddress", 150);
  op.stichwort = Text(root, "basicData.keyword", 100);
  op.interneNummer = Text(root, "basicData.externalID", 20);
  op.meldung = Text(root, "basicData.situation", 200);
  op.schlagwort = Text(root, "basicData.phrase", 250);
  op.meldender = Text(root, "basicData.reporter.name", 80);
  op.telefon = Text(root, "basicData.reporter.phone", 30);
  // The export writes the longitude as "lon", other systems as "lng".
  const bool lng = !JSONTreeText(root, "basicData.location.geoLocation.lng").empty();
  op.koordx = JSONTreeFloat(root, lng ? "basicData.location.geoLocation.lng" : "basicData.location.geoLocation.lon");
  op.koordy = JSONTreeFloat(root, "basicData.location.geoLocation.lat");
  op.elName = Text(root, "basicData.officerInCharge.name", 100);
  op.elRufname = Text(root, "basicData.officerInCharge.callsign", 50);
  op.elKanal = Text(root, "basicData.officerInCharge.channel", 100);

  if (journal) {
    d.journal.reserve(journal->elements().size());
    for (const JsonValue& e : journal->elements()) {
      // The prefix counts towards the 20 characters, so 16 remain for the editor. The kind is
      // mapped before it is cut.
      d.journal.push_back(IEFJournalEntry{JSONTreeDateTime(e, "time"), text::Utf8Left("IEF " + Text(e, "editor"), 20),
                                       Text(e, "number", 100), text::Utf8Left(JournalWord(Text(e, "type")), 100),
                                       Text(e, "from", 45), Text(e, "to", 45), Text(e, "text")});
    }
  }
  if (units) {
    for (const JsonValue& u : units->elements()) {
      IEFUnit unit;
      // Kept uncut beside the 30-character rufname, because the telegram carries the call sign as
      // it was read.
      unit.callsign = Text(u, "callsign");
      unit.rufname = text::Utf8Left(unit.callsign, 30);
      unit.typ = Text(u, "type", 20);
      unit.issi = Text(u, "primaryRadio.issi", 8);
      unit.crew1 = JSONTreeInt(u, "tacticalForce.leader");
      unit.crew2 = JSONTreeInt(u, "tacticalForce.subleader");
      unit.crew3 = JSONTreeInt(u, "tacticalForce.worker");
      unit.scba = JSONTreeInt(u, "tacticalForce.scba");
      unit.sectionId = Text(u, "sectionId");
      d.units.push_back(std::move(unit));
    }
  }
  if (sections) {
    // Every level below a main section belongs to that main section; the
    // levels are walked with a stack of their own, in document order.
    for (const JsonValue& s : sections->elements()) {
      d.sections.push_back(ReadSection(s, true));
      std::vector<const JsonValue*> pending;
      auto pushChildren = [&](const JsonValue& parent) {
        const JsonValue* subs = ObjectArray(parent, "subsections", "sections");
        if (!subs) return;
        // Pushed in reverse so that the first child is popped first. With children B and C, and D
        // below B, the list receives B, D, C.
        for (auto it = subs->elements().rbegin(); it != subs->elements().rend(); ++it) pending.push_back(&*it);
      };
      pushChildren(s);
      while (!pending.empty()) {
        const JsonValue* sub = pending.back();
        pending.pop_back();
        // Must follow its main section directly in the list: the import takes the last main
        // section inserted as the parent.
        d.sections.push_back(ReadSection(*sub, false));
        pushChildren(*sub);
      }
    }
  }
  return d;
}

}  // namespace

IEFDocument ReadIEFDocument(std::string_view document) {
  const std::string decoded = text::DecodeTextFile(document);
  std::string why;
  // The depth limit also bounds how deep the subsections walked later can be nested.
  std::optional<JsonValue> root = ParseJson(decoded, &why, kIEFMaxDepth);
  if (!root) Refuse(why);
  return Read(*root);
}

}  // namespace vek
