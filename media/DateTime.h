// Local date-times as days since 1899-12-30 00:00 (the fraction being the time of day), and their link to
// Unix time.
#pragma once

#include <cstdint>

namespace zephrion {

using TDateTime = double;

// Seconds since 1970 UTC to local date-time, and back (rounded to whole seconds), by the time zone's
// offset at that moment.
TDateTime UnixTimeToLocal(int64_t unixSeconds);
int64_t LocalToUnixTime(TDateTime local);

}  // namespace zephrion
