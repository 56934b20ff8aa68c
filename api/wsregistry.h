// The connection registry of the WebSocket channel: one TwsConnection per
// connection that came in with a Bearer token, keyed by the server's Guid
// for it. Beside the entries it keeps the listeners, the connections with
// their token in the URL: they have no entry (the senders and the messages
// see none), but they count as their token's user in the connections per
// user and are checked with the accounts. Every access takes the
// registry's lock; the registry owns its entries. BuildWSEvent writes the
// channel's JSON events.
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
  // The same, and refused (kUserFull) when the user (Benutzername, compared as
  // its column compares) already holds perUser entries; 0: no such limit. Counted
  // and added under one lock, so handshakes at once cannot pass it.
  Admission AddLimited(std::unique_ptr<TwsConnection> connection, std::size_t perUser);
  // A listener (user, role and Guid of its token's connection) whose token
  // expires at expires (seconds since 1970), limited as AddLimited with
  // the entries and listeners of the user together.
  Admission AddListener(TwsConnection listener, long long expires, std::size_t perUser);
  // Removes and frees the entry or the listener; false when there was none.
  bool Remove(const std::string& guid);
  // A copy of the entry; none when the Guid has no entry (a listener has none).
  std::optional<TwsConnection> Find(const std::string& guid) const;
  // The user of the connection, entry or listener; none when it has neither.
  std::optional<std::string> UserOf(const std::string& guid) const;
  struct Account {
    TwsConnection connection;
    long long expires = 0;  // listeners: when its token expires; entries: 0
    bool listener = false;
  };
  // Every connection with a user: the entries and the listeners, copied.
  std::vector<Account> Accounts() const;
  // Walks the entries as they were when it began: taken under the lock, fn
  // called after it (fn may call the registry).
  void ForEach(const std::function<void(const TwsConnection&)>& fn) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  // Entries and listeners of the user (Benutzername as its column compares).
  std::size_t HeldLocked(const std::string& user) const;

  // Shared with the walks under way; an entry removed is freed after the
  // lock by its last holder.
  std::map<std::string, std::shared_ptr<const TwsConnection>> entries_;
  std::map<std::string, Account> listeners_;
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
