/*
 * Runs the text helpers over tables of inputs and expected results: cutting a string at a
 * separator, trimming its ends, and reading numbers and frame sizes. A TNumberSyntax value decides
 * what may stand before a number, and ParseFrameSize takes the same value, so the strict and
 * lenient rows of both tables mirror each other. Malformed text is expected to give an empty
 * optional rather than a partial result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "media/TextParsing.h"

namespace zephrion::test {
namespace {

TEST(TextParsingTest, SplitAt) {
  const struct {
    const char* Text;
    const char* Separator;
    // Tells whether the head and the separator are cut from the text: "a=b=c" at "=" leaves "b=c"
    // with true and stays whole with false.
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
    // SplitAt changes the string it is given, so each row works on its own copy.
    std::string text = item.Text;
    EXPECT_EQ(SplitAt(text, item.Separator, item.Remove), item.Head);
    EXPECT_EQ(text, item.Rest);
  }
}

TEST(TextParsingTest, TrimTextTakesWhiteSpaceAndTrimControlsEveryControlCharacter) {
  EXPECT_EQ(TrimText(" \t\r\n a b \n"), "a b");
  EXPECT_EQ(TrimText(" \t "), "");
  EXPECT_EQ(TrimText("\va\f"), "\va\f");  // only space, tab, CR and LF count
  // The space after \x01 also ends the escape; without it the letter a would be read as a further
  // hex digit.
  EXPECT_EQ(TrimControls("\v\x01 a b\f\x1f"), "a b");
  EXPECT_EQ(TrimControls("\x01\x02"), "");
}

TEST(TextParsingTest, ParseNumberFollowsTheAskedSyntax) {
  const TNumberSyntax strict{};
  const TNumberSyntax plus{.PlusSign = true};
  const struct {
    const char* Text;
    TNumberSyntax Syntax;
    std::optional<int> Value;
  } cases[] = {
      {"42", strict, 42},
      {"-42", strict, -42},
      {"+42", strict, std::nullopt},
      {"+42", plus, 42},
      {"+-42", plus, std::nullopt},  // one sign at the most
      {"++42", plus, std::nullopt},
      {"+", plus, std::nullopt},
      {" 42", strict, std::nullopt},
      {" \t\x01+42", kLenientNumber, 42},
      {"42 ", kLenientNumber, std::nullopt},  // blanks before the number only
      {"", kLenientNumber, std::nullopt},
      {"   ", kLenientNumber, std::nullopt},
      {"4x", strict, std::nullopt},
      {"0x10", strict, std::nullopt},
      {"2147483647", strict, std::numeric_limits<int>::max()},
      {"2147483648", strict, std::nullopt},  // out of range
  };
  for (const auto& item : cases)
    EXPECT_EQ(ParseNumber<int>(item.Text, item.Syntax), item.Value) << '"' << item.Text << '"';
  // This value does not fit in an int, so it shows that the range follows the type asked for.
  EXPECT_EQ(ParseNumber<int64_t>("-9000000000"), INT64_C(-9000000000));
  EXPECT_EQ(ParseNumber<double>("+2.5e1", plus), 25.0);
  // Characters left over after a valid number make the whole text invalid; 2.5 is not returned.
  EXPECT_EQ(ParseNumber<double>("2.5x"), std::nullopt);
}

TEST(TextParsingTest, ParseFrameSize) {
  const struct {
    const char* Text;
    TNumberSyntax Syntax;
    int Width;  // 0: not a frame size
    int Height;
  } cases[] = {
      {"640x480", {}, 640, 480},
      {"640X480", {}, 0, 0},
      {"640x", {}, 0, 0},
      {"x480", {}, 0, 0},
      {"0x480", {}, 0, 0},
      {"-640x480", {}, 0, 0},
      {"640x480x2", {}, 0, 0},
      {"ignore_me", {}, 0, 0},
      {" 640x 480", {}, 0, 0},
      {" 640x +480", kLenientNumber, 640, 480},
      {"640 x480", kLenientNumber, 0, 0},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.Text);
    // The syntax applies to each number separately. In " 640x +480" the blanks and the plus
    // precede a number and pass when lenient, while in "640 x480" the blank follows one and fails.
    const std::optional<TPictureSize> size = ParseFrameSize(item.Text, item.Syntax);
    // A wrong answer must stop the test here, because the size is read only when there is one.
    ASSERT_EQ(size.has_value(), item.Width > 0);
    if (size) {
      EXPECT_EQ(size->Width, item.Width);
      EXPECT_EQ(size->Height, item.Height);
    }
  }
}

}  // namespace
}  // namespace zephrion::test
