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
inline constexpr int kStateColumnMinimum = 212;
// The file-name column gives way down to this in a narrow list (the full name is the label's tooltip).
inline constexpr int kFileNameColumnMinimum = 80;
// Then the profile column, down to this (its name wraps onto a second line).
inline constexpr int kProfileColumnMinimum = 140;

// The widths of the two columns that follow the list's width.
struct TFlexibleColumns {
  int FileName = 0;
  int Profile = 0;
};

// The widths shared by content: the profile column gets what its content asks for (ProfileWanted: its
// picture and its longest name on one line, at most its default width), the file-name column what the
// other columns do not need, up to what its longest name asks for (NameWanted); the state column, last,
// keeps its minimum and takes the rest. In a narrow list the file-name column gives way down to its minimum
// first, then the profile column down to its own.
inline TFlexibleColumns FlexibleColumnWidths(int listWidth, int nameWanted, int profileWanted) {
  int fixed = kStateColumnMinimum;
  for (int column = 0; column < lcCount; ++column)
    if (column != lcFileName && column != lcProfile && column != lcState) fixed += kDefaultColumnWidths[column];
  const int room = listWidth - fixed;
  TFlexibleColumns widths;
  widths.Profile = std::clamp(profileWanted, kProfileColumnMinimum, kDefaultColumnWidths[lcProfile]);
  widths.FileName =
      std::clamp(room - widths.Profile, kFileNameColumnMinimum, std::max(nameWanted, kFileNameColumnMinimum));
  widths.Profile = std::clamp(room - widths.FileName, kProfileColumnMinimum, widths.Profile);
  return widths;
}

}  // namespace zephrion
