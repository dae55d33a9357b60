// The columns the file list's header and its rows share: the header's captions and the widths the rows
// lay their parts out in.
#pragma once

#include <array>

namespace zephrion {

enum TListColumn { lcPreview, lcFileName, lcFormat, lcLength, lcProfile, lcOutputSize, lcState, lcCount };

using TColumnWidths = std::array<int, lcCount>;

inline constexpr TColumnWidths kDefaultColumnWidths{76, 150, 56, 76, 210, 76, 240};
// The state column never gets less: its progress line shows the percent at least (and speed and time
// left where the column is wider).
inline constexpr int kStateColumnMinimum = 140;

// The file-name column: 150 pixels while the list is at most 1000 pixels wide, else 450 - less when
// the state column would not keep its minimum.
inline int FileNameColumnWidth(int listWidth) {
  if (listWidth <= 1000) return 150;
  int others = kStateColumnMinimum;
  for (int column = 0; column < lcCount; ++column)
    if (column != lcFileName && column != lcState) others += kDefaultColumnWidths[column];
  const int room = listWidth - others;
  return room < 150 ? 150 : room > 450 ? 450 : room;
}

}  // namespace zephrion
