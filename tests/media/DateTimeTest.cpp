#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "media/DateTime.h"

namespace zephrion::test {
namespace {

// Sets TZ for one test and puts it back.
class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) Previous = previous, HadPrevious = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TTimeZone() {
    if (HadPrevious)
      ::setenv("TZ", Previous.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string Previous;
  bool HadPrevious = false;
};

TEST(DateTimeTest, UnixTimeAndLocalDateTimeFollowTheTimeZone) {
  {
    const TTimeZone zone("ZPH-3");  // three hours east of UTC, no daylight saving
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(0), 25569.0 + 3.0 / 24);
    EXPECT_EQ(LocalToUnixTime(25569.0 + 3.0 / 24), 0);
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(86400 * 2 + 43200), 25571.5 + 3.0 / 24);
  }
  {
    const TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const int64_t summer = 1719835200;  // 2024-07-01 12:00 UTC, 14:00 local
    const int64_t winter = 1704110400;  // 2024-01-01 12:00 UTC, 13:00 local
    EXPECT_NEAR(UnixTimeToLocal(summer), summer / 86400.0 + 25569 + 2.0 / 24, 1e-9);
    EXPECT_NEAR(UnixTimeToLocal(winter), winter / 86400.0 + 25569 + 1.0 / 24, 1e-9);
    for (const int64_t moment : {summer, winter, INT64_C(1711846800) /* an hour after the spring change */}) {
      EXPECT_EQ(LocalToUnixTime(UnixTimeToLocal(moment)), moment);
    }
  }
}

}  // namespace
}  // namespace zephrion::test
