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

// The file-name column: 150 pixels while the list is at most 1000 pixels wide (less, down to its minimum,
// where the other columns would not fit otherwise), else 450 - less when the state column would not keep
// its minimum.
inline int FileNameColumnWidth(int listWidth) {
  int others = kStateColumnMinimum;
  for (int column = 0; column < lcCount; ++column)
    if (column != lcFileName && column != lcState) others += kDefaultColumnWidths[column];
  const int widest = listWidth <= 1000 ? 150 : 450;
  return std::clamp(listWidth - others, kFileNameColumnMinimum, widest);
}

}  // namespace zephrion
