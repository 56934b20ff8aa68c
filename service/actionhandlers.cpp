#include "service/actionhandlers.h"

#include "core/actiondispatch.h"
#include "core/telegramsender.h"
#include "service/handlers.h"
#include "service/telegramlink.h"

namespace vek {

void RegisterActionHandlers() {
  Handlers().doaction = doaction;
  SetTelegramSender([](std::string_view telegram) { sendtelegramm(telegram); });
}

}  // namespace vek
