// How the core announces a change to the central operations server: the
// service sets the sender once at start (its telegram link's
// sendtelegramm); without one a telegram is dropped. Callable from any
// thread; never raises.
#pragma once

#include <functional>
#include <string_view>

namespace vek {

using TelegramSender = std::function<void(std::string_view telegram)>;

void SetTelegramSender(TelegramSender sender);
// Hands the telegram to the sender set by the service.
void SendTelegram(std::string_view telegram) noexcept;

}  // namespace vek
