/*
 * Gives the telegram key from the settings; the default is recognised by value, even when entered
 * there by hand.
 */
#include "core/telegramkey.h"

#include "platform/ini.h"

namespace vek {

std::string ReadTelegramKey(const IniFile& ini) {
  std::string key = ini.ReadString(kTelegramKeySection, kTelegramKeyName, kDefaultTelegramKey);
  if (key.empty()) key = kDefaultTelegramKey;
  return key;
}

bool UsesDefaultTelegramKey(const IniFile& ini) { return ReadTelegramKey(ini) == kDefaultTelegramKey; }

}  // namespace vek
