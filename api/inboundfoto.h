// The check of a photo record of /api/postfoto before it is stored.
#pragma once

#include "core/json_record.h"

namespace vek {

// True when the record's JPG (Base64) is a photo its upload would take
// (CheckFotoJPEG), or when it carries none; otherwise one log line and
// false, and the record is skipped. The text itself is written unchanged.
bool InboundFotoUsable(const JsonRecord& record);

}  // namespace vek
