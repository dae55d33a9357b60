#include "media/DateTime.h"

#include <cmath>
#include <ctime>

namespace zephrion {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a date-time
constexpr double kSecondsPerDay = 86400.0;

// Seconds east of UTC of the local time zone at the given moment.
int64_t LocalOffsetAt(int64_t unixSeconds) {
  const time_t moment = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (localtime_r(&moment, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace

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
  const int64_t offset = LocalOffsetAt(guess - firstOffset);
  return std::llround(asIfUtc - static_cast<double>(offset));
}

}  // namespace zephrion
