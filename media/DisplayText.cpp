/*
 * Turns byte counts and microsecond times into short texts for display, each built in a local
 * buffer and returned as a string.
 */
#include "media/DisplayText.h"

#include <cinttypes>
#include <cstdio>

#include "media/Av.h"

namespace zephrion {

std::string FormatFileSize(int64_t bytes) {
  char text[64];
  // Each limit belongs to the smaller unit: 1024 gives "1024 Byte" and 1025 gives "1.00 KB".
  // Negative counts also end here.
  if (bytes <= 1024) {
    std::snprintf(text, sizeof text, "%" PRId64 " Byte", bytes);
  } else if (bytes <= 1048576) {
    std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(bytes) / 1024);
  } else if (bytes <= 1073741824) {
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1048576);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1073741824);
  }
  return text;
}

std::string FormatMediaTime(int64_t microseconds) {
  if (microseconds == AV_NOPTS_VALUE) return "N/A";
  // Magnitude as unsigned so that the most negative times still format.
  const bool negative = microseconds < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
  const uint64_t totalSeconds = magnitude / 1000000;
  char text[64];
  // Milliseconds are cut, not rounded: 3661234567 gives "01:01:01.234". From 100 hours on the
  // first field just grows wider.
  std::snprintf(text, sizeof text, "%s%.2" PRIu64 ":%.2d:%.2d.%.3d", negative ? "-" : "", totalSeconds / 3600,
                static_cast<int>(totalSeconds / 60 % 60), static_cast<int>(totalSeconds % 60),
                static_cast<int>(magnitude % 1000000 / 1000));
  return text;
}

}  // namespace zephrion
