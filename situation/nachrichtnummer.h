// Message numbering and the messages that are posted without the message
// form (journal copies, automatic tasks of operation handling).
//
// A message's NUMMER is the number of messages of its situation with a
// smaller ID, plus one. Every writer of LF_NACHRICHTEN numbers its new row
// with NumberMessage right after the insert has given the ID: one
// statement, no MAX()+1 and no counter, so concurrent writers need no lock.
#pragma once

#include <string>

#include "core/db_value.h"

namespace vek {

class Connection;
class DbPool;

// Sets NUMMER of the message by the rule above. Raises DbError.
void NumberMessage(Connection& con, long long messageId);
// The same on a connection of its own; false (logged) on failure.
bool NumberMessage(long long messageId, DbPool* pool = nullptr);

// A message without recipients and without checksum.
struct PostedMessage {
  long long lage = 0;
  std::string user;      // ADD_USER
  std::string funktion;  // ADD_FUNKTION
  DbValue time;          // ADD_TIME; NULL: the time of the insert
  std::string betreff;
  std::string inhalt;
  std::string von;
  std::string an;
};

// Inserts the message, numbers it and gives its ID. Raises DbError.
long long PostMessage(Connection& con, const PostedMessage& message);

}  // namespace vek
