/*
 * Maps a bitmap's depth to a QImage format, then either wraps its pixels or copies them; an
 * unmatched depth or an empty bitmap gives a null image.
 */
#include "ui/BitmapImage.h"

namespace zephrion {

QImage::Format ImageFormatOf(const Bitmap& bitmap) {
  switch (bitmap.BitsPerPixel()) {
    case 32:
      return QImage::Format_ARGB32;
    case 24:
      return QImage::Format_BGR888;
    case 16:
      return QImage::Format_RGB16;
    case 15:
      return QImage::Format_RGB555;
    default:
      return QImage::Format_Invalid;
  }
}

QImage WrapBitmap(Bitmap& bitmap) {
  const QImage::Format format = ImageFormatOf(bitmap);
  if (format == QImage::Format_Invalid || bitmap.Width() == 0 || bitmap.Height() == 0) return {};
  // The row length is passed on because rows may be padded.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerRow(), format);
}

QImage CopyToImage(const Bitmap& bitmap) {
  const QImage::Format format = ImageFormatOf(bitmap);
  if (format == QImage::Format_Invalid || bitmap.Width() == 0 || bitmap.Height() == 0) return {};
  const QImage shared(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerRow(), format);
  // No source format is RGB32, so this conversion always makes new pixels and never returns the
  // shared ones.
  return shared.convertToFormat(QImage::Format_RGB32);
}

}  // namespace zephrion
