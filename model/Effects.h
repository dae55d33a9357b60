// The effects a list item can carry: a clip range, a crop and a text watermark (its record is shared
// with the conversion tasks that draw it).
#pragma once

#include <cstdint>

#include "encoder/WatermarkRecord.h"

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

}  // namespace zephrion
