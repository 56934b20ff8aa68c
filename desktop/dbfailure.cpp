#include "desktop/dbfailure.h"

#include "core/db_pool.h"
#include "core/db_value.h"

namespace vek::desktop {

QString DatabaseFailureText(const DbError& e) {
  // The client library numbers its own errors from 2000 on; below are the
  // server's.
  const bool client = e.code() >= 2000 || IsConnectionLostError(e.code());
  return QString::fromUtf8(client ? kConnectLeadIn : kAccessLeadIn) + QString::fromUtf8(e.what());
}

}  // namespace vek::desktop
