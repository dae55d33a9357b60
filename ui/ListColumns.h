// The columns the file list's header and its rows share: the header's captions and the widths the rows
// lay their parts out in.
#pragma once

#include <algorithm>
#include <array>

namespace zephrion {

enum TListColumn { lcPreview, lcFileName, lcFormat, lcLength, lcProfile, lcOutputSize, lcState, lcCount };

using TColumnWidths = std::array<int, lcCount>;

inline constexpr TColumnWidths kDefaultColumnWidths{76, 150, 56, 76, 210, 76, 240};
// The state column never gets less: its text and the row's buttons (shown while the pointer is on the
// row) side by side, or its progress line with the buttons.
inline constexpr int kStateColumnMinimum = 240;
// The file-name column gives way down to this in a narrow list (the full name is the label's tooltip).
inline constexpr int kFileNameColumnMinimum = 80;
// Then the profile column, down to this (its name wraps onto a second line).
inline constexpr int kProfileColumnMinimum = 140;

// The widths of the two columns that follow the list's width.
struct TFlexibleColumns {
  int FileName = 0;
  int Profile = 0;
};

// The file-name column: 150 pixels while the list is at most 1000 pixels wide, else 450 - less, down to
// its minimum, where the other columns would not fit otherwise; after it the profile column gives way,
// so that the state column keeps its minimum as long as the list has room for the columns' minimums.
inline TFlexibleColumns FlexibleColumnWidths(int listWidth) {
  int fixed = kStateColumnMinimum;
  for (int column = 0; column < lcCount; ++column)
    if (column != lcFileName && column != lcProfile && column != lcState) fixed += kDefaultColumnWidths[column];
  const int room = listWidth - fixed;
  const int widest = listWidth <= 1000 ? 150 : 450;
  TFlexibleColumns widths;
  widths.FileName = std::clamp(room - kDefaultColumnWidths[lcProfile], kFileNameColumnMinimum, widest);
  widths.Profile = std::clamp(room - widths.FileName, kProfileColumnMinimum, kDefaultColumnWidths[lcProfile]);
  return widths;
}

}  // namespace zephrion
