/*
 * Runs SplitCommaText over a table of texts and compares the resulting lists, covering separators,
 * quotes, empty items and text outside ASCII.
 */
#include "model/CommaText.h"

#include <gtest/gtest.h>

namespace zephrion::test {
namespace {

struct TCommaCase {
  const char* Text;
  TStringList Items;
};

TEST(CommaText, SplitsAtCommasAndBlanksAndKeepsQuotedItemsWhole) {
  // Blanks beside a comma add no item, so "a, b ,c" gives three, while "a," ends with an empty
  // one.
  const TCommaCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b,c", {"a", "b", "c"}},
      {"\"a b\",c", {"a b", "c"}},
      {"a, b ,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"open", {"open"}},
      {"\"a,b\"c", {"a,b", "c"}},
      {"原始尺寸,\"1280x720 (720p)\"", {"原始尺寸", "1280x720 (720p)"}},
      {"\t640x480\n,720x576", {"640x480", "720x576"}},
  };
  for (const TCommaCase& c : cases) EXPECT_EQ(SplitCommaText(c.Text), c.Items) << "text: [" << c.Text << "]";
}

}  // namespace
}  // namespace zephrion::test
