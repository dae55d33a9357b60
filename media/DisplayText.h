// Sizes and media times as the reports and windows show them.
#pragma once

#include <cstdint>
#include <string>

namespace zephrion {

// "%d Byte" up to 1024 bytes, then "%.2f KB" up to 1 MiB, "%.2f MB" up to 1 GiB, else "%.2f GB".
std::string FormatFileSize(int64_t bytes);

// "HH:MM:SS.mmm" from microseconds (hours are not wrapped at 24; a negative time gets a leading "-"),
// "N/A" for AV_NOPTS_VALUE.
std::string FormatMediaTime(int64_t microseconds);

}  // namespace zephrion
