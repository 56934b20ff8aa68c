/*
 * Keeps the current services behind a mutex and hands out shared pointers, so a set already
 * fetched stays alive after a replacement.
 */
#include "core/pageservices.h"

#include <mutex>

namespace vek {

namespace {
std::mutex g_mutex;
std::shared_ptr<const PageServices>& Current() {
  static std::shared_ptr<const PageServices> current = std::make_shared<PageServices>();
  return current;
}
}  // namespace

void SetPageServices(std::shared_ptr<const PageServices> services) {
  // Null becomes an empty set, so GetPageServices never returns null.
  if (!services) services = std::make_shared<PageServices>();
  std::lock_guard lock(g_mutex);
  Current() = std::move(services);
}

std::shared_ptr<const PageServices> GetPageServices() {
  std::lock_guard lock(g_mutex);
  return Current();
}

}  // namespace vek
