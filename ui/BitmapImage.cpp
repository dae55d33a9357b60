#include "ui/BitmapImage.h"

#include <cstring>

namespace zephrion {
namespace {

// The 3-3-2 bit colour parts stretched to 8 bits each.
QRgb Rgb332(uint8_t value) {
  const int red = value & 0x07, green = (value >> 3) & 0x07, blue = (value >> 6) & 0x03;
  return qRgb(red * 255 / 7, green * 255 / 7, blue * 255 / 3);
}

}  // namespace

QImage BitmapToImage(const Bitmap& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return {};
  QImage::Format format = QImage::Format_Invalid;
  switch (bitmap.BitsPerPixel()) {
    case 32:
      format = QImage::Format_ARGB32;
      break;
    case 24:
      format = QImage::Format_BGR888;
      break;
    case 16:
      format = QImage::Format_RGB16;
      break;
    case 15:
      format = QImage::Format_RGB555;
      break;
    default:
      break;
  }
  if (format != QImage::Format_Invalid) {
    const QImage wrapped(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerRow(), format);
    return wrapped.copy();
  }
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* source = bitmap.ScanLine(y);
    auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) target[x] = Rgb332(source[x]);
  }
  return image;
}

Bitmap ImageToBitmap(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
  Bitmap bitmap(rgb.width(), rgb.height(), 24);
  for (int y = 0; y < rgb.height(); ++y) std::memcpy(bitmap.ScanLine(y), rgb.constScanLine(y), rgb.width() * 3);
  return bitmap;
}

}  // namespace zephrion
