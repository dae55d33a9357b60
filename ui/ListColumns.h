// The columns the file list's header and its rows share: the header's captions and the widths the rows
// lay their parts out in.
#pragma once

#include <array>

namespace zephrion {

enum TListColumn { lcPreview, lcFileName, lcFormat, lcLength, lcProfile, lcOutputSize, lcState, lcCount };

using TColumnWidths = std::array<int, lcCount>;

// The file-name column: 150 pixels while the list is at most 1000 pixels wide, else 450.
inline int FileNameColumnWidth(int listWidth) { return listWidth <= 1000 ? 150 : 450; }

inline constexpr TColumnWidths kDefaultColumnWidths{76, 150, 56, 76, 210, 76, 240};

}  // namespace zephrion
