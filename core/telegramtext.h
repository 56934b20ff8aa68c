// The one builder of telegram texts: fields joined by "|". A field that
// comes from a request, a form or a file can neither add fields nor end or
// start a frame: "|", STX, ETX and every other control character are left
// out of it. A value that begins with a double quote is written as a quoted
// field (its quotes doubled, the whole in quotes), since the telegram reader
// (SplitText) takes a field that begins with a quote as quoted: it reads
// back as itself and keeps the fields after it.
//
//   SendTelegram(BuildTelegram({"EINSATZ", "UPDATE", number}));  // "EINSATZ|UPDATE|12"
//   BuildTelegram({"EM", "\"Q", "3"});                             // "EM|\"\"\"Q\"|3"
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vek {

// The value with "|" and control characters (C0, DEL and the UTF-8 forms of
// C1) left out; everything else as it stands. What a telegram field reads
// back as; also the form of such a value in a log line.
std::string TelegramValue(std::string_view value);

// True when a telegram carries the value as itself (TelegramValue leaves
// it unchanged): no "|" and no control character.
bool IsTelegramValue(std::string_view value);

// The field as it stands in the telegram: TelegramValue, and quoted when
// that begins with a double quote.
std::string TelegramField(std::string_view value);

// The fields, each through TelegramField, joined by "|".
std::string BuildTelegram(std::initializer_list<std::string_view> fields);

}  // namespace vek
