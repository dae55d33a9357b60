// The batch layer's texts: the system's own wording of each record (the command line shows it as it is)
// and filling in a record's parts.
#include <gtest/gtest.h>

#include "batch/BatchText.h"

namespace zephrion::test {
namespace {

TEST(BatchText, EachKindInTheSystemsOwnWording) {
  struct TCase {
    TBatchText Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {{TBatchTextKind::Blank, "a.avi", "why"}, ""},
      {{TBatchTextKind::NotSupported, "/m/a.mp3", ""}, "/m/a.mp3不是本产品所支持的输入视频格式,无法添加到列表."},
      {{TBatchTextKind::Unreadable, "/m/a.avi", "Invalid data found"}, "Invalid data found"},
      {{TBatchTextKind::DecodeFailed, "a.avi", "bad frame"}, "***解码出现错误: bad frame"},
      {{TBatchTextKind::BitmapFailed, "a.avi", "no memory"}, "***添加到位图失败, 错误: no memory"},
      {{TBatchTextKind::OpenFailed, "a.avi", "No such file"}, "***文件打开失败: No such file"},
      {{TBatchTextKind::CannotConvert, "a.avi", "bad size"}, "***不能进行转换, 错误: bad size"},
      {{TBatchTextKind::AudioOnly, "a.wav", ""}, "a.wav has no video: only its audio is converted"},
      {{TBatchTextKind::Busy, "", ""}, "转换中的任务尚未结束,请稍后再试"},
  };
  for (const TCase& c : cases) EXPECT_EQ(BatchTextString(c.Text), c.Expected) << c.Expected;
}

TEST(BatchText, PartsAreFilledInOnePass) {
  const TBatchText text{TBatchTextKind::CannotConvert, "100%2.avi", "50%1 done"};
  struct TCase {
    const char* Format;
    const char* Expected;
  };
  const TCase cases[] = {
      {"%1: %2", "100%2.avi: 50%1 done"},  // a part that holds a marker stays as it is
      {"%2 (%1)", "50%1 done (100%2.avi)"},
      {"%3 and 100% and %", "%3 and 100% and %"},  // other markers and lone signs are kept
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(FillBatchText(c.Format, text), c.Expected) << c.Format;
}

}  // namespace
}  // namespace zephrion::test
