// The connection registry of the WebSocket channel: one TwsConnection per
// connection that came in with a Bearer token, keyed by the server's Guid
// for it. Every access takes the registry's lock; the registry owns its
// entries. BuildWSEvent writes the channel's JSON events.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class TwsConnection {
 public:
  TwsConnection(std::string Name, std::string Rolle, std::string guid)
      : Benutzername(std::move(Name)), Benutzerrolle(std::move(Rolle)), Guid(std::move(guid)) {}

  // True when one of the roles equals Benutzerrolle exactly.
  bool checkZugriff(const std::vector<std::string>& Rollen) const;

  std::string Benutzername;
  std::string Benutzerrolle;
  std::string Guid;
};

class WsRegistry {
 public:
  // False (and nothing changes) when the Guid is already present.
  bool Add(std::unique_ptr<TwsConnection> connection);
  enum class Admission { kAdded, kDuplicate, kUserFull };
  // The same, and refused (kUserFull) when the user (Benutzername, A-Z
  // case ignored) already holds perUser entries; 0: no such limit. Counted
  // and added under one lock, so handshakes at once cannot pass it.
  Admission AddLimited(std::unique_ptr<TwsConnection> connection, std::size_t perUser);
  // Removes and frees the entry; false when there was none.
  bool Remove(const std::string& guid);
  // A copy of the entry; none when the Guid has no entry.
  std::optional<TwsConnection> Find(const std::string& guid) const;
  // Walks the entries as they were when it began: taken under the lock, fn
  // called after it (fn may call the registry).
  void ForEach(const std::function<void(const TwsConnection&)>& fn) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  // Shared with the walks under way; an entry removed is freed after the
  // lock by its last holder.
  std::map<std::string, std::shared_ptr<const TwsConnection>> entries_;
};

// The registry of the process.
WsRegistry& wsRegistry();

// The event text: {"Typ": "..","Art": "..",<key>,"Benutzer": ..,"Status": ..}
// with the key named "Rufname", or for Typ "EINSATZ" "ID" (Art ABSCHNITT,
// RESSOURCE, SCHADEN, PAT, DELSCHADEN, DELRESSOURCE, DELPAT) or "Enr";
// "Benutzer" only when given, "Status" only when given and Typ is "EM".
// Every control character that JSONEscape leaves as it is comes out as
// \u00XX and a malformed UTF-8 sequence as U+FFFD, so strict clients can
// read every event.
std::string BuildWSEvent(std::string_view Typ, std::string_view Art, std::string_view key,
                         std::string_view user, std::string_view status);

// A JSON text made valid for the channel: control characters (which can
// stand only inside strings) as \u00XX, malformed UTF-8 as U+FFFD.
std::string WSEventText(std::string_view json);

}  // namespace vek
