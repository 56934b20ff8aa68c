// Message numbering and the messages that are posted without the message
// form (journal copies, automatic tasks of operation handling).
//
// A message's NUMMER is the number of messages of its situation so far, plus
// one (the highest number plus one where earlier writers left gaps or
// doubles). It is drawn inside the transaction that inserts the message,
// after the situation's row has been locked (FOR UPDATE), so the writers of
// one situation take turns and numbers run without gaps. The unique key on
// (LAGE, NUMMER) holds where that lock does not reach (a situation without
// its row; the nodes of a cluster, whose locks are their own): the later
// writer's insert or commit fails and its transaction is tried again
// (core/db_transaction.h) with a new number.
#pragma once

#include <string>
#include <vector>

#include "core/db_value.h"

namespace vek {

class Connection;

// The number the next message of the situation gets. Inside a transaction
// only; locks the situation's row until its end. Raises DbError.
long long NextMessageNumber(Connection& con, long long lage);

// Inserts a numbered message inside the caller's transaction: LAGE and
// NUMMER, then the further columns (fixed names of the code) with their SQL
// values, which may use :param1, :param2, ... bound to values. The new ID.
// A number taken meanwhile raises TransactionConflict; other failures DbError.
long long InsertNumberedMessage(Connection& con, long long lage, const std::string& columns,
                                const std::string& sqlValues, const std::vector<DbValue>& values);
// The same with a number drawn before in the same transaction.
long long InsertNumberedMessage(Connection& con, long long lage, long long nummer, const std::string& columns,
                                const std::string& sqlValues, const std::vector<DbValue>& values);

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

// Inserts the message with its number and gives its ID: in a short
// transaction of its own, tried again on a conflict, or as part of the
// caller's transaction when the connection is in one. Raises DbError.
long long PostMessage(Connection& con, const PostedMessage& message);
// Several messages in one transaction (in their order; each situation's
// number drawn once): all of them are stored or none. Their IDs.
std::vector<long long> PostMessages(Connection& con, const std::vector<PostedMessage>& messages);

}  // namespace vek
