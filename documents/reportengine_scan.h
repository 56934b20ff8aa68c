// The tag scan of the protocol template engine (documents/reportengine.h),
// shared by templates, statements and field templates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vek::protokoll {

// Every "<%EINSATZNUMMER%>", in any case, becomes the number in decimal.
std::string ReplaceEinsatzNummer(std::string_view text, std::int32_t number);

// The scan: from the start, the first "<%" and the first "%>" at or after
// the scan position make the next tag (the text from that "<%" through that
// "%>"); it ends, keeping the rest as it is, when either is missing or the
// "%>" comes first. The tag and every later occurrence of the same text are
// replaced by value(tag), called once per tag, and the scan goes on after
// the inserted value. Inserted text is never scanned again: a tag is only
// found in the text as written, and one that would reach across an inserted
// value ends the scan as an unclosed one does. With quotedPlaces a pair of
// single quotes directly around an occurrence is replaced with it.
std::string ScanTags(std::string_view text, const std::function<std::string(const std::string&)>& value,
                     bool quotedPlaces = false);

}  // namespace vek::protokoll
