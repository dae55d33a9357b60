// Pieces of the decoder's text report. The file list parses the report ("Format Name:", "File Size:",
// ": Video: " up to the next comma or line end), so labels, line order and separators are fixed.
#pragma once

#include <cstdint>
#include <string>

namespace zephrion {

// ", %3.2f L" for a fractional value, ", %1.0f L" for a whole one, ", %1.0fk L" (value / 1000) for a
// multiple of 1000.
std::string RateText(double value, const char* label);

// The display name of a metadata key ("TIT2" is "title"); keys not in the table are shown as they are.
const char* MetadataDisplayKey(const char* key);

// Seconds since 1970 UTC as "yyyy-mm-dd hh:nn:ss" in the local zone's standard time (no daylight saving);
// empty when the time cannot be shown.
std::string TimeStampText(int64_t seconds);

}  // namespace zephrion
