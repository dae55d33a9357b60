/*
 * Holds pixels in a buffer that grows but never shrinks through SetFormat, so it can be larger
 * than the picture. The bytes in use are always Stride times PixelHeight, and copying and filling
 * go by that product, not by the buffer's size. Constructor, assignment and SetSize all pass
 * through SetFormat, which checks the values first.
 */
#include "media/Bitmap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zephrion {
namespace {

void CheckFormat(int width, int height, int bitsPerPixel) {
  if (bitsPerPixel != 8 && bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
    throw std::invalid_argument("unsupported bitmap depth: " + std::to_string(bitsPerPixel));
  if (width < 0 || height < 0)
    throw std::invalid_argument("invalid bitmap size: " + std::to_string(width) + "x" + std::to_string(height));
}

}  // namespace

Bitmap::Bitmap(int width, int height, int bitsPerPixel) { SetFormat(width, height, bitsPerPixel); }

Bitmap::Bitmap(const Bitmap& other)
    : PixelWidth(other.PixelWidth),
      PixelHeight(other.PixelHeight),
      Depth(other.Depth),
      Stride(other.Stride),
      Pixels(other.Pixels.begin(), other.Pixels.begin() + static_cast<size_t>(other.Stride) * other.PixelHeight) {}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this == &other) return *this;
  SetFormat(other.PixelWidth, other.PixelHeight, other.Depth);
  // SetFormat has already made room and set Stride and PixelHeight to the source's values, so both
  // sides agree on the byte count.
  std::copy_n(other.Pixels.begin(), static_cast<size_t>(Stride) * PixelHeight, Pixels.begin());
  return *this;
}

int Bitmap::BytesPerRow(int width, int bitsPerPixel) {
  const int storedBits = bitsPerPixel == 15 ? 16 : bitsPerPixel;
  // Rounds up to whole 32-bit words: 15 pixels at 24 bits are 360 bits, (360 + 31) / 32 = 12
  // words, 48 bytes. The 64-bit product keeps wide rows from overflowing midway.
  return static_cast<int>((static_cast<int64_t>(width) * storedBits + 31) / 32 * 4);
}

void Bitmap::SetSize(int width, int height) { SetFormat(width, height, Depth); }

void Bitmap::SetFormat(int width, int height, int bitsPerPixel) {
  CheckFormat(width, height, bitsPerPixel);
  const int stride = BytesPerRow(width, bitsPerPixel);
  const size_t size = static_cast<size_t>(stride) * height;
  // Grown before the fields change, so a failed allocation leaves the old format in place.
  if (Pixels.size() < size) Pixels.resize(size);
  PixelWidth = width;
  PixelHeight = height;
  Depth = bitsPerPixel;
  Stride = stride;
}

void Bitmap::FillBlack() { std::fill_n(Pixels.begin(), static_cast<size_t>(Stride) * PixelHeight, uint8_t{0}); }

}  // namespace zephrion
