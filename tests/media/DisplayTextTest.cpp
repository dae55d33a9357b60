/*
 * Fixed tables of inputs and exact texts pin how byte counts and microsecond times are rendered,
 * with unit boundaries and negative values among the rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "media/Av.h"
#include "media/DisplayText.h"

namespace zephrion::test {
namespace {

TEST(DisplayTextTest, FormatFileSize) {
  // A unit starts just above its boundary: 1048576 is still 1048576 / 1024 = 1024.00 KB, and one
  // byte more becomes 1.00 MB.
  const struct {
    int64_t Bytes;
    const char* Text;
  } cases[] = {
      {-1, "-1 Byte"},
      {0, "0 Byte"},
      {1024, "1024 Byte"},
      {1025, "1.00 KB"},
      {1048576, "1024.00 KB"},
      {1048577, "1.00 MB"},
      {1073741824, "1024.00 MB"},
      {1073741825, "1.00 GB"},
      {INT64_C(5000000000), "4.66 GB"},
      {INT64_C(-5000000000), "-5000000000 Byte"},  // the whole 64-bit value, not its low half
  };
  for (const auto& item : cases) EXPECT_EQ(FormatFileSize(item.Bytes), item.Text) << item.Bytes;
}

TEST(DisplayTextTest, FormatMediaTime) {
  // Hours widen past two digits and do not wrap into days; a negative time is split by its
  // magnitude with the sign in front.
  const struct {
    int64_t Microseconds;
    const char* Text;
  } cases[] = {
      {((1 * 60 + 2) * 60 + 3) * INT64_C(1000000) + 4000, "01:02:03.004"},
      {100 * INT64_C(3600000000), "100:00:00.000"},
      {999, "00:00:00.000"},  // milliseconds are truncated
      {1999999, "00:00:01.999"},
      {-1500000, "-00:00:01.500"},
      {AV_NOPTS_VALUE, "N/A"},
  };
  for (const auto& item : cases) EXPECT_EQ(FormatMediaTime(item.Microseconds), item.Text) << item.Microseconds;
}

}  // namespace
}  // namespace zephrion::test
