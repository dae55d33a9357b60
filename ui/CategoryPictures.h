// The pictures of the profile picker's categories, drawn by the program: one per catalogue icon index.
#pragma once

#include <QPixmap>

namespace zephrion {

inline constexpr int kCategoryPictureSize = 24;
inline constexpr int kCategoryPictureCount = 10;

// The picture of a category icon index; a null pixmap for an index without one.
QPixmap CategoryPicture(int index, qreal devicePixelRatio);

}  // namespace zephrion
