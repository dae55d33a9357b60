// A text watermark as an item carries it and as a conversion task draws it on every output picture: its
// text, place, font and colour. A plain record, so the job builder, the batch and the worker agree on it.
#pragma once

#include <string>

namespace zephrion {

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

class TWarterMarkEft {
 public:
  bool operator==(const TWarterMarkEft&) const = default;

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
