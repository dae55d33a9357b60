// Text, size, date and file-system helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "media/MyUtils.h"
#include "tests/media/TempFolder.h"

namespace zephrion::test {
namespace {

// SplitAt returns the text before the first separator and changes its argument to the rest. With
// Remove true, "a=b=c" gives "a" and leaves "b=c", so repeated calls walk a list. With Remove
// false the text stays whole, head included. Without a separator the whole text is the head, and
// Remove decides whether anything is left.
TEST(MyUtilsTest, SplitAt) {
  const struct {
    const char* Text;
    const char* Separator;
    bool Remove;
    const char* Head;
    const char* Rest;
  } cases[] = {
      {"a=b=c", "=", true, "a", "b=c"},       {"a=b=c", "=", false, "a", "a=b=c"}, {"abc", "=", true, "abc", ""},
      {"abc", "=", false, "abc", "abc"},      {"=x", "=", true, "", "x"},          {"a=", "=", true, "a", ""},
      {"a<CRLF>b", "<CRLF>", true, "a", "b"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(std::string(item.Text) + " at " + item.Separator);
    std::string text = item.Text;
    EXPECT_EQ(SplitAt(text, item.Separator, item.Remove), item.Head);
    EXPECT_EQ(text, item.Rest);
  }
}

// A unit starts only above its limit: 1024 is still in bytes, while 1025 / 1024 = 1.00098 prints
// as 1.00 KB. Negative sizes stay in bytes whatever their magnitude.
TEST(MyUtilsTest, FormatFileSize) {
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

// Sets TZ for one test and puts it back.
class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    // The value is copied because the pointer from getenv may not survive the setenv below.
    if (const char* previous = std::getenv("TZ")) Previous = previous, HadPrevious = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Calls tzset again after the change, since the C library may otherwise go on using the test's
  // zone.
  ~TTimeZone() {
    if (HadPrevious)
      ::setenv("TZ", Previous.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string Previous;
  // Tells an unset TZ from one set to an empty text; the two are restored differently.
  bool HadPrevious = false;
};

TEST(MyUtilsTest, UnixTimeAndLocalDateTimeFollowTheTimeZone) {
  {
    // POSIX counts offsets west of UTC as positive, hence the minus. The block's end restores TZ
    // before the next zone is set.
    const TTimeZone zone("ZPH-3");  // three hours east of UTC, no daylight saving
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(0), 25569.0 + 3.0 / 24);
    EXPECT_EQ(LocalToUnixTime(25569.0 + 3.0 / 24), 0);
    // Local times are days with a fraction: two and a half days after 25569 is 25571.5, plus 3 /
    // 24 for the zone.
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(86400 * 2 + 43200), 25571.5 + 3.0 / 24);
  }
  {
    // The text carries its own rule: summer time runs from the last Sunday of March to the last
    // Sunday of October.
    const TTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const int64_t summer = 1719835200;  // 2024-07-01 12:00 UTC, 14:00 local
    const int64_t winter = 1704110400;  // 2024-01-01 12:00 UTC, 13:00 local
    // The tolerance is in days, so 1e-9 is below a tenth of a millisecond.
    EXPECT_NEAR(UnixTimeToLocal(summer), summer / 86400.0 + 25569 + 2.0 / 24, 1e-9);
    EXPECT_NEAR(UnixTimeToLocal(winter), winter / 86400.0 + 25569 + 1.0 / 24, 1e-9);
    // The way back must give the exact second, although the fraction of a day is rounded in a
    // double.
    for (const int64_t moment : {summer, winter, INT64_C(1711846800) /* an hour after the spring change */}) {
      EXPECT_EQ(LocalToUnixTime(UnixTimeToLocal(moment)), moment);
    }
  }
}

TEST(MyUtilsTest, PathTextHelpers) {
  const struct {
    const char* Name;
    const char* Path;
    const char* File;
  } cases[] = {
      {"/a/b/c.avi", "/a/b/", "c.avi"},
      {"c.avi", "", "c.avi"},
      {"/a/10:30:00.webm", "/a/", "10:30:00.webm"},  // ":" is part of a Linux name
      {"/a/b/", "/a/b/", ""},
  };
  // The path keeps its trailing slash, so path and file name joined give the input again.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.Name);
    EXPECT_EQ(WideExtractFilePath(item.Name), item.Path);
    EXPECT_EQ(WideExtractFileName(item.Name), item.File);
  }
  EXPECT_EQ(WideIncludeTrailingDelimiter("/a"), "/a/");
  EXPECT_EQ(WideIncludeTrailingDelimiter("/a/"), "/a/");
  EXPECT_EQ(WideIncludeTrailingDelimiter(""), "/");
  EXPECT_EQ(WideExpandFileName("/a/b/../c/./d.avi"), "/a/c/d.avi");
  EXPECT_EQ(WideExpandFileName(""), "");
}

TEST(MyUtilsTest, FileSystemHelpers) {
  TTempFolder folder;
  ASSERT_TRUE(folder.Valid());
  TTempFolder::WriteFile(folder.Name("five.bin"), "12345");
  EXPECT_EQ(WideFileSize(folder.Name("five.bin")), 5);
  EXPECT_EQ(WideFileSize(folder.Name("missing.bin")), -1);
  EXPECT_EQ(WideFileSize(folder.Name("")), -1);  // a folder
  EXPECT_TRUE(WideFileExists(folder.Name("five.bin")));
  EXPECT_FALSE(WideFileExists(folder.Name("missing.bin")));
  EXPECT_FALSE(WideFileExists(folder.Name("")));

  // The working directory belongs to the whole process, so it is put back before the test ends.
  const std::string previous = GetWideCurrentDir();
  ASSERT_TRUE(SetWideCurrentDir(folder.Name("")));
  // Read back instead of built from the folder's name, as the system may report the same folder
  // under another spelling.
  const std::string inside = GetWideCurrentDir();
  EXPECT_EQ(WideFileSize("five.bin"), 5);
  EXPECT_EQ(WideExpandFileName("x/../five.bin"), inside + "/five.bin");
  ASSERT_TRUE(SetWideCurrentDir(previous));
  EXPECT_EQ(GetWideCurrentDir(), previous);
  // A failed change must leave the current directory as it was.
  EXPECT_FALSE(SetWideCurrentDir(folder.Name("missing")));
  EXPECT_EQ(GetWideCurrentDir(), previous);
}

TEST(MyUtilsTest, GetWideEnvironmentVariable) {
  ::setenv("ZEPHRION_TEST_VALUE", "Привет", 1);
  EXPECT_EQ(GetWideEnvironmentVariable("ZEPHRION_TEST_VALUE"), "Привет");
  ::unsetenv("ZEPHRION_TEST_VALUE");
  // An unset variable reads as an empty text, not as an error.
  EXPECT_EQ(GetWideEnvironmentVariable("ZEPHRION_TEST_VALUE"), "");
}

}  // namespace
}  // namespace zephrion::test
