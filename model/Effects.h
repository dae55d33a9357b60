// The effects a list item can carry: a clip range, a crop and a text watermark.
#pragma once

#include <cstdint>
#include <string>

namespace zephrion {

class TDurationEft {
 public:
  bool Enabled = false;
  int64_t StartTime = 0;  // microseconds from the start of the file
  int SelStart = 0;       // slider position of the begin mark
  int64_t Duration = 0;   // microseconds, end minus begin
  int SelEnd = 0;
};

// Amounts cut from each edge, in percent of the frame width (left, right) or height (top, bottom).
class TCropEft {
 public:
  bool Enabled = false;
  long double Left = 0;
  long double Top = 0;
  long double Right = 0;
  long double Bottom = 0;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

class TWarterMarkEft {
 public:
  bool Enabled = false;
  std::string Text;
  long double Left = 0;  // percent of the frame width
  long double Top = 0;   // percent of the frame height
  std::string FontName;  // empty: the default font
  int FontSize = 0;      // points; 0: the default font
  int FontColor = 0;     // 0x00BBGGRR
  TFontStyles FontStyle = 0;
};

// The font a watermark is drawn with when it names none.
inline constexpr const char* kDefaultWatermarkFontName = "Tahoma";
inline constexpr int kDefaultWatermarkFontSize = 18;
inline constexpr TFontStyles kDefaultWatermarkFontStyle = fsBold;
inline constexpr int kDefaultWatermarkFontColor = 0x00FFFFFF;

}  // namespace zephrion
