#include "decode/BlackBars.h"

#include <algorithm>
#include <stdexcept>

#include "decode/FFDecoder.h"

namespace zephrion {
namespace {

// Luma of full-range pictures (the bitmap's): black is 0, a film's black with noise stays well below this.
constexpr int kDarkMean = 24;
constexpr int kBrightPixel = 48;
// A dark line may have this share of bright pixels (noise, a stray speck), in thousandths.
constexpr int kBrightAllowance = 20;

int Luma(const uint8_t* bgr) { return (29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2]) >> 8; }

// Whether the Count pixels from First on, Step bytes apart, are dark.
bool DarkLine(const uint8_t* first, int count, int step) {
  long sum = 0;
  int bright = 0;
  for (int i = 0; i < count; ++i) {
    const int luma = Luma(first + static_cast<ptrdiff_t>(i) * step);
    sum += luma;
    if (luma > kBrightPixel) ++bright;
  }
  return sum <= static_cast<long>(kDarkMean) * count && bright * 1000 <= kBrightAllowance * count;
}

bool DarkRow(const Bitmap& picture, int row) { return DarkLine(picture.ScanLine(row), picture.Width(), 3); }

bool DarkColumn(const Bitmap& picture, int column, int top, int bottom) {
  return DarkLine(picture.ScanLine(top) + static_cast<ptrdiff_t>(column) * 3, bottom - top, picture.BytesPerRow());
}

}  // namespace

TPictureRect PictureContent(const Bitmap& picture) {
  const int width = picture.Width();
  const int height = picture.Height();
  if (width <= 0 || height <= 0 || picture.BitsPerPixel() != 24) return {};
  int top = 0;
  while (top < height && DarkRow(picture, top)) ++top;
  if (top == height) return {};
  int bottom = height;
  while (bottom > top && DarkRow(picture, bottom - 1)) --bottom;
  int left = 0;
  while (left < width && DarkColumn(picture, left, top, bottom)) ++left;
  if (left == width) return {};
  int right = width;
  while (right > left && DarkColumn(picture, right - 1, top, bottom)) --right;
  return {left, top, right - left, bottom - top};
}

TBlackBars FindBlackBars(const std::string& path, int samples) {
  TFFDecoder decoder;
  if (!decoder.LoadFile(path)) throw std::runtime_error(decoder.LastErrorMessage());
  if (decoder.SelectVideoStream(-1) < 0) throw std::runtime_error(path + " has no video");
  const int64_t duration = decoder.FormatContext()->duration;
  TBlackBars bars;
  // The union of what the samples show: the picture keeps all of it.
  int left = 0, top = 0, right = 0, bottom = 0;
  Bitmap picture;
  for (int sample = 0; sample < samples; ++sample) {
    if (duration > 0) decoder.SeekTo(duration * (2 * sample + 1) / (2 * samples));
    if (!decoder.Decode(-1) || !decoder.CopyToBitmap(picture)) break;
    ++bars.Samples;
    bars.Picture = {picture.Width(), picture.Height()};
    const TPictureRect content = PictureContent(picture);
    if (content.Empty()) continue;
    if (bars.Measured++ == 0) {
      left = content.X, top = content.Y, right = content.Right(), bottom = content.Bottom();
    } else {
      left = std::min(left, content.X), top = std::min(top, content.Y);
      right = std::max(right, content.Right()), bottom = std::max(bottom, content.Bottom());
    }
  }
  if (bars.Samples == 0) throw std::runtime_error(decoder.LastErrorMessage());
  if (bars.Measured == 0) return bars;
  // Even amounts, never into the picture: the kept part grows by a pixel where a side is odd.
  bars.Bands = {left / 2 * 2, top / 2 * 2, (bars.Picture.Width - right) / 2 * 2,
                (bars.Picture.Height - bottom) / 2 * 2};
  return bars;
}

}  // namespace zephrion
