/*
 * Keeps one sender for the whole process behind a mutex. SendTelegram copies the shared pointer
 * under the lock and calls it after release, so a slow sender does not hold up others and a
 * replaced one lives until its running calls end.
 */
#include "core/telegramsender.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "core/logfile.h"

namespace vek {

namespace {

std::mutex& SenderMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TelegramSender>& SenderSlot() {
  static std::shared_ptr<TelegramSender> slot;
  return slot;
}

}  // namespace

void SetTelegramSender(TelegramSender sender) {
  std::lock_guard lock(SenderMutex());
  // An empty function clears the slot, so later telegrams are dropped.
  SenderSlot() = sender ? std::make_shared<TelegramSender>(std::move(sender)) : nullptr;
}

void SendTelegram(std::string_view telegram) noexcept {
  std::shared_ptr<TelegramSender> sender;
  {
    std::lock_guard lock(SenderMutex());
    sender = SenderSlot();
  }
  if (!sender) return;
  try {
    (*sender)(telegram);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei SendTelegram: ") + e.what());
  } catch (...) {
  }
}

}  // namespace vek
