/*
 * Splits text, formats sizes, converts between Unix seconds and local day counts, and wraps
 * file-system and environment queries. The functions keep no state of their own, but the results
 * depend on the process's time zone, current folder and environment. Failures come back as plain
 * values such as -1, false or an empty string. Both date conversions take their offset from
 * LocalOffsetAt, and WideExpandFileName builds on GetWideCurrentDir.
 */
#include "media/MyUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace zephrion {
namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a date-time
constexpr double kSecondsPerDay = 86400.0;

// Seconds east of UTC of the local time zone at the given moment.
int64_t LocalOffsetAt(int64_t unixSeconds) {
  const time_t moment = static_cast<time_t>(unixSeconds);
  struct tm local {};
  // A moment that cannot be broken down counts as UTC.
  if (localtime_r(&moment, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

std::string SplitAt(std::string& text, std::string_view separator, bool remove) {
  // An empty separator counts as not found; find would match it at 0, and a caller looping with
  // remove would never get further. With "::", "a::b" returns "a" and leaves "b".
  const size_t position = separator.empty() ? std::string::npos : text.find(separator);
  if (position == std::string::npos) {
    std::string whole = text;
    if (remove) text.clear();
    return whole;
  }
  std::string head = text.substr(0, position);
  if (remove) text.erase(0, position + separator.size());
  return head;
}

std::string FormatFileSize(int64_t bytes) {
  char text[64];
  // Limits belong to the smaller unit: 1024 gives "1024 Byte", 1536 gives "1.50 KB", 1048576 gives
  // "1024.00 KB". Negative sizes print as bytes.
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

TDateTime UnixTimeToLocal(int64_t unixSeconds) {
  return (static_cast<double>(unixSeconds) + static_cast<double>(LocalOffsetAt(unixSeconds))) / kSecondsPerDay +
         kUnixEpochDays;
}

int64_t LocalToUnixTime(TDateTime local) {
  const double asIfUtc = (local - kUnixEpochDays) * kSecondsPerDay;
  // The offset belongs to the moment being sought: take it at the first estimate, then once more at the
  // corrected moment, which settles it on either side of a daylight-saving change.
  const int64_t guess = std::llround(asIfUtc);
  const int64_t firstOffset = LocalOffsetAt(guess);
  // Say the zone goes from +1 h to +2 h at 01:00 UTC. Local 01:30 read as UTC gives +2 h; two
  // hours earlier, at 23:30 UTC, +1 h holds, so the result is 00:30 UTC.
  const int64_t offset = LocalOffsetAt(guess - firstOffset);
  return std::llround(asIfUtc - static_cast<double>(offset));
}

int64_t WideFileSize(const std::string& fileName) {
  struct stat status {};
  // stat follows symbolic links, so a link reports its target's size.
  if (fileName.empty() || ::stat(fileName.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return -1;
  return status.st_size;
}

bool WideFileExists(const std::string& fileName) {
  struct stat status {};
  return !fileName.empty() && ::stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string WideExtractFilePath(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string WideExtractFileName(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string WideIncludeTrailingDelimiter(const std::string& path) {
  return !path.empty() && path.back() == '/' ? path : path + '/';
}

std::string WideExpandFileName(const std::string& fileName) {
  if (fileName.empty()) return {};
  std::filesystem::path path(fileName);
  if (path.is_relative()) path = std::filesystem::path(GetWideCurrentDir()) / path;
  // Works without touching the disk: the name need not exist, and "link/.." drops "link" even when
  // it is a symbolic link.
  return path.lexically_normal().string();
}

std::string GetWideCurrentDir() {
  // The error_code overload reports failure without throwing.
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

bool SetWideCurrentDir(const std::string& folder) { return !folder.empty() && ::chdir(folder.c_str()) == 0; }

std::string GetWideEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
}

}  // namespace zephrion
