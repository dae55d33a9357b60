#include <gtest/gtest.h>

#include <string>

#include "media/TextParsing.h"

namespace zephrion::test {
namespace {

TEST(TextParsingTest, SplitAt) {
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

}  // namespace
}  // namespace zephrion::test
