// The batch layer's texts: the system's own wording of each record in Chinese and English (the command
// line shows it in the locale's language), filling in a record's parts, and the language of a locale.
#include <gtest/gtest.h>

#include <regex>

#include "batch/BatchText.h"

namespace zephrion::test {
namespace {

// Checks, from tables of cases, how a batch record becomes text. A TBatchText carries a kind and
// two strings, plus an optional reason kind; BatchTextFormat yields the pattern for a kind and
// language, FillBatchText puts the strings at %1 and %2, and BatchTextString gives the finished
// wording. TextLanguageOfLocale picks the language from a locale name. The tests share no state,
// so they may run in any order.
TEST(BatchText, EachKindInTheSystemsOwnWording) {
  struct TCase {
    TBatchText Text;
    const char* Chinese;
    const char* English;
  };
  const TCase cases[] = {
      {{TBatchTextKind::Blank, "a.avi", "why"}, "", ""},
      {{TBatchTextKind::NotSupported, "/m/a.mp3", ""},
       "/m/a.mp3不是本产品所支持的输入视频格式,无法添加到列表.",
       "/m/a.mp3 is not an input video format this product supports and cannot be added to the list."},
      {{TBatchTextKind::Unreadable, "/m/a.avi", "Invalid data found"}, "Invalid data found", "Invalid data found"},
      {{TBatchTextKind::DecodeFailed, "a.avi", "bad frame"},
       "***解码出现错误: bad frame",
       "***Decoding error: bad frame"},
      {{TBatchTextKind::BitmapFailed, "a.avi", "no memory"},
       "***添加到位图失败, 错误: no memory",
       "***Could not copy the picture into a bitmap, error: no memory"},
      {{TBatchTextKind::OpenFailed, "a.avi", "No such file"},
       "***文件打开失败: No such file",
       "***Could not open the file: No such file"},
      {{TBatchTextKind::CannotConvert, "a.avi", "bad size"},
       "***不能进行转换, 错误: bad size",
       "***Cannot convert, error: bad size"},
      {{TBatchTextKind::AudioOnly, "a.wav", ""},
       "a.wav 没有视频, 只转换其中的音频",
       "a.wav has no video: only its audio is converted"},
      {{TBatchTextKind::Busy, "", ""},
       "转换中的任务尚未结束,请稍后再试",
       "Conversions are still running, please try again later"},
      {{TBatchTextKind::NoAudio, "a.avi", "mp3"},
       "a.avi 没有可转换的音频: 配置 mp3 生成的是音频文件",
       "a.avi has no audio to convert: the profile mp3 makes an audio file"},
      // A reason of its own is worded in the same language.
      {{TBatchTextKind::CannotConvert, "a.avi", "mp3", TBatchTextKind::NoAudio},
       "***不能进行转换, 错误: a.avi 没有可转换的音频: 配置 mp3 生成的是音频文件",
       "***Cannot convert, error: a.avi has no audio to convert: the profile mp3 makes an audio file"},
      {{TBatchTextKind::RefusedParts, "", "x, y"}, "不支持的部分: x, y.", "Not taken: x, y."},
      {{TBatchTextKind::RefusedContainer, "", "flv"}, "封装格式 flv", "container flv"},
      {{TBatchTextKind::RefusedCodec, "", "flv1"}, "视频编码 flv1", "video codec flv1"},
      {{TBatchTextKind::AnyInputHint, "", ""},
       "--any-input 可接受所有能解码的文件",
       "--any-input accepts every decodable file"},
  };
  // The first call passes no language and must give Chinese, so a changed default shows up here.
  // The Unreadable row expects the bare detail in both languages: a library's own message is
  // passed on untranslated.
  for (const TCase& c : cases) {
    EXPECT_EQ(BatchTextString(c.Text), c.Chinese);
    EXPECT_EQ(BatchTextString(c.Text, TTextLanguage::English), c.English);
  }
  // No English wording keeps a Chinese word.
  const std::regex chinese("[\xe3-\xe9][\x80-\xbf][\x80-\xbf]");
  // The pattern matches a three-byte UTF-8 sequence whose lead byte is E3 to E9, as in 不 (E4 B8
  // 8D). The loop counts from 0 to NothingDecodes, so a kind placed after that one would not be
  // checked here.
  for (int kind = 0; kind <= static_cast<int>(TBatchTextKind::NothingDecodes); ++kind)
    EXPECT_FALSE(std::regex_search(BatchTextFormat(static_cast<TBatchTextKind>(kind), TTextLanguage::English), chinese))
        << BatchTextFormat(static_cast<TBatchTextKind>(kind), TTextLanguage::English);
}

TEST(BatchText, EnglishOnlyForAnEnglishLocale) {
  struct TCase {
    const char* Locale;
    TTextLanguage Language;
  };
  // English needs the whole language part to be en, alone or followed by _ or @. The row eng
  // proves that a shared prefix is not enough; an empty name and other languages fall back to
  // Chinese.
  const TCase cases[] = {
      {"en_US.UTF-8", TTextLanguage::English},
      {"en_GB", TTextLanguage::English},
      {"en", TTextLanguage::English},
      {"en@euro", TTextLanguage::English},
      {"zh_CN.UTF-8", TTextLanguage::Chinese},
      {"de_DE.UTF-8", TTextLanguage::Chinese},
      {"C", TTextLanguage::Chinese},
      {"C.UTF-8", TTextLanguage::Chinese},
      {"", TTextLanguage::Chinese},
      {"eng", TTextLanguage::Chinese},
  };
  for (const TCase& c : cases) EXPECT_EQ(TextLanguageOfLocale(c.Locale), c.Language) << c.Locale;
}

TEST(BatchText, PartsAreFilledInOnePass) {
  // Each part holds the other's marker on purpose. Replacing %1 first and %2 afterwards would turn
  // "%1: %2" into "10050%1 done.avi: 50%1 done", because the second step would also hit the
  // inserted file name.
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
