/*
 * Replaces or removes a user's map layer in the database. SaveLagekarteLayer checks the length and
 * lower-cases the name before a statement runs, then hands the work to SaveInTransaction inside
 * one transaction. That function locks, looks the layer up by its name, and then deletes, reuses
 * or inserts it. The IDs reach the caller's list after the transaction function has returned.
 */
#include "api/lagekartelayer.h"

#include <stdexcept>

#include "core/db_helpers.h"
#include "core/db_pool.h"
#include "core/db_transaction.h"
#include "platform/text.h"

namespace vek {

namespace {

void SaveInTransaction(Connection& con, const std::string& text, const std::string& user,
                       std::vector<std::string>& list) {
  const std::string layerName = LagekarteLayerName(user);
  auto q = NewQuery(con);
  q->SetSQL("SELECT ID FROM BENUTZER WHERE BENUTZERNAME = :user FOR UPDATE");
  q->SetParam("user", DbValue(user));
  q->Open();
  q->SetSQL("SELECT LAYERID FROM MAP_USERLAYER WHERE LAYERNAME = :layerName ORDER BY LAYERID");
  q->SetParam("layerName", DbValue(layerName));
  q->Open();
  const std::size_t found = q->RecordCount();
  // With several layers of that name the lowest LAYERID is taken; 0 stands for none and is never
  // written, since the insert below replaces it.
  long long layer = found ? q->Field(0).AsInteger() : 0;
  q->Close();

  if (text == "<>") {
    if (!found) return;
    ExecuteSQL(con, "DELETE FROM MAP_LAGEKARTE WHERE LAYERID = :param1", {DbValue(layer)});
    ExecuteSQL(con, "DELETE FROM MAP_USERLAYER WHERE LAYERID = :param1", {DbValue(layer)});
    list.push_back(std::to_string(layer));
    return;
  }
  if (found == 1) {
    ExecuteSQL(con, "UPDATE MAP_USERLAYER SET ENABLED = 1 WHERE LAYERID = :param1", {DbValue(layer)});
  } else if (found == 0) {
    auto ins = OpenQuery(con,
                         "INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE, ENABLED, ADD_USER) "
                         "VALUES (:param1, 2, 1, :param2) RETURNING LAYERID",
                         {DbValue(layerName), DbValue(user)});
    layer = ins->Field(0).AsInteger();
  }
  list.push_back(std::to_string(layer));
  // Old element rows go first, so the layer holds exactly one row afterwards, whether it was new
  // or reused.
  ExecuteSQL(con, "DELETE FROM MAP_LAGEKARTE WHERE LAYERID = :param1", {DbValue(layer)});
  ExecuteSQL(con, "INSERT INTO MAP_LAGEKARTE (DATEN, LAYERID) VALUES (:param1, :param2)",
             {DbValue("<vekmap>" + text + "</vekmap>"), DbValue(layer)});
}

}  // namespace

std::string LagekarteLayerName(std::string_view user) {
  return "Lagekarte_" + text::AsciiLower(user) + " (VEKsync)";
}

void SaveLagekarteLayer(Connection& con, std::string_view text, std::string_view user,
                        std::vector<std::string>& list) {
  // The wrapper adds 8 characters in front and 9 behind, so a text of 1999983 characters just
  // fits.
  const std::size_t chars = text::Utf8Length(text) + 17;  // with the wrapper
  if (chars > kLagekarteMaxChars)
    throw std::runtime_error("Die Lagekarte ist zu lang (" + std::to_string(chars) +
                             " Zeichen, höchstens " + std::to_string(kLagekarteMaxChars) + ")");
  const std::string lower = text::AsciiLower(user);
  // Its own short transaction, or a part of the caller's.
  std::vector<std::string> written = RunTransaction(con, [&](Connection& tx) {
    // Filled afresh on each run, so a retried attempt leaves no ID twice.
    std::vector<std::string> layers;
    SaveInTransaction(tx, std::string(text), lower, layers);
    return layers;
  });
  list.insert(list.end(), written.begin(), written.end());
}

}  // namespace vek
