// The one builder of telegram texts: fields joined by "|". A field that
// comes from a request, a form or a file can neither add fields nor end or
// start a frame: "|", STX, ETX and every other control character are left
// out of it.
//
//   SendTelegram(BuildTelegram({"EINSATZ", "UPDATE", number}));  // "EINSATZ|UPDATE|12"
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vek {

// The value with "|" and control characters (C0, DEL and the UTF-8 forms of
// C1) left out; everything else as it stands.
std::string TelegramField(std::string_view value);

// The fields, each through TelegramField, joined by "|".
std::string BuildTelegram(std::initializer_list<std::string_view> fields);

}  // namespace vek
