/*
 * Keeps the registered connections in a map by Guid behind one mutex and writes the JSON text of
 * the channel's events. Lookups give copies and walks use shared pointers taken under the lock, so
 * an entry removed meanwhile stays readable. BuildWSEvent passes its finished text through
 * WSEventText, which can also be called alone for JSON built elsewhere.
 */
#include "api/wsregistry.h"

#include <algorithm>
#include <array>

#include "core/json.h"
#include "core/namekey.h"
#include "platform/text.h"

namespace vek {

bool TwsConnection::checkZugriff(const std::vector<std::string>& Rollen) const {
  return std::find(Rollen.begin(), Rollen.end(), Benutzerrolle) != Rollen.end();
}

bool WsRegistry::Add(std::unique_ptr<TwsConnection> connection) {
  if (!connection) return false;
  std::lock_guard lock(mutex_);
  const std::string guid = connection->Guid;
  return entries_.emplace(guid, std::move(connection)).second;
}

WsRegistry::Admission WsRegistry::AddLimited(std::unique_ptr<TwsConnection> connection,
                                             std::size_t perUser) {
  // A null connection is reported as kDuplicate too; the caller cannot tell the two apart.
  if (!connection) return Admission::kDuplicate;
  std::lock_guard lock(mutex_);
  if (entries_.count(connection->Guid)) return Admission::kDuplicate;
  // With perUser 2 a user's third connection finds held at 2 and is refused. A Guid already
  // present was answered before this, even when the user is full.
  if (perUser > 0) {
    std::size_t held = 0;
    for (const auto& [guid, entry] : entries_)
      if (SameName(entry->Benutzername, connection->Benutzername)) ++held;
    if (held >= perUser) return Admission::kUserFull;
  }
  const std::string guid = connection->Guid;
  entries_.emplace(guid, std::move(connection));
  return Admission::kAdded;
}

bool WsRegistry::Remove(const std::string& guid) {
  // Locals are destroyed in reverse order: declared below the lock, this would free the connection
  // while the mutex is still held.
  std::shared_ptr<const TwsConnection> gone;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = entries_.find(guid);
  if (it == entries_.end()) return false;
  gone = std::move(it->second);
  entries_.erase(it);
  return true;
}

std::optional<TwsConnection> WsRegistry::Find(const std::string& guid) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(guid);
  if (it == entries_.end()) return std::nullopt;
  return *it->second;
}

void WsRegistry::ForEach(const std::function<void(const TwsConnection&)>& fn) const {
  std::vector<std::shared_ptr<const TwsConnection>> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot.reserve(entries_.size());
    for (const auto& [guid, entry] : entries_) snapshot.push_back(entry);
  }
  // The mutex is not recursive, so fn runs after its release; fn can therefore still see an entry
  // that was removed after the snapshot.
  for (const auto& entry : snapshot) fn(*entry);
}

std::size_t WsRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

WsRegistry& wsRegistry() {
  static WsRegistry registry;
  return registry;
}

std::string BuildWSEvent(std::string_view Typ, std::string_view Art, std::string_view key,
                         std::string_view user, std::string_view status) {
  static constexpr std::array<std::string_view, 7> kIdArts = {
      "ABSCHNITT", "RESSOURCE", "SCHADEN", "PAT", "DELSCHADEN", "DELRESSOURCE", "DELPAT"};
  // EINSATZ with PAT names the key "ID", EINSATZ with NEW "Enr"; any other Typ keeps "Rufname".
  std::string_view keyName = "Rufname";
  if (Typ == "EINSATZ")
    keyName = std::find(kIdArts.begin(), kIdArts.end(), Art) != kIdArts.end() ? "ID" : "Enr";
  std::string out = "{" + JSONPairString("Typ", Typ) + "," + JSONPairString("Art", Art) + "," +
                    JSONPairString(keyName, key);
  if (!user.empty()) out += "," + JSONPairString("Benutzer", user);
  if (Typ == "EM" && !status.empty()) out += "," + JSONPairString("Status", status);
  out += "}";
  return WSEventText(out);
}

std::string WSEventText(std::string_view json) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(json.size());
  std::size_t pos = 0;
  while (pos < json.size()) {
    const auto c = static_cast<unsigned char>(json[pos]);
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
      ++pos;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos;
    } else {
      // NextCodePoint moves pos past what it read, so this branch does not advance it.
      text::AppendUtf8(out, text::NextCodePoint(json, pos));
    }
  }
  return out;
}

}  // namespace vek
