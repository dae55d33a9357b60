/*
 * Draws a number's bits as dark and light blocks in the luma plane, and finds them again from
 * brightness alone. Reading looks at a single row of a grey thumbnail and measures the band
 * between its outermost light pixels, so it needs no knowledge of bars or scaling. A whole luma
 * plane is first averaged down to thumbnail size and then read the same way.
 */
#include "tests/support/PictureMarks.h"

#include <cstring>
#include <stdexcept>

namespace zephrion::test {
namespace {

constexpr int kBits = 8;
constexpr int kBlocks = kBits + 2;  // the light ends and the bits
constexpr uint8_t kDark = 16;
constexpr uint8_t kLight = 235;
// Levels from 80 to 169 are read as neither dark nor light, which leaves room for codec and
// scaling errors around the drawn 16 and 235.
constexpr int kDarkBelow = 80;
constexpr int kLightFrom = 170;

void FillPlane(AVFrame* picture, int plane, int x0, int x1, int y1, uint8_t value) {
  for (int y = 0; y < y1; ++y) std::memset(picture->data[plane] + y * picture->linesize[plane] + x0, value, x1 - x0);
}

}  // namespace

void DrawPictureMark(AVFrame* picture, int number) {
  const AVPixFmtDescriptor* format = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
  // FillPlane writes one byte per sample, and the loop below takes planes 1 and 2 as chroma, so
  // other layouts are refused.
  if (format == nullptr || (format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) ||
      !(format->flags & AV_PIX_FMT_FLAG_PLANAR) || format->nb_components < 3 || format->comp[0].depth != 8)
    throw std::runtime_error("Picture marks need 8-bit planar YUV pictures");
  const int height = picture->height / 4;
  for (int block = 0; block < kBlocks; ++block) {
    // Multiplying before dividing leaves no gap between blocks: at width 162 they run 0..16,
    // 16..32 and so on, the last 145..162.
    const int x0 = block * picture->width / kBlocks;
    const int x1 = (block + 1) * picture->width / kBlocks;
    const int bit = block - 1;
    // The highest bit comes first: 5 is 00000101, which lights blocks 6 and 8 besides the two
    // ends.
    const bool light = bit < 0 || bit >= kBits || ((number % kPictureMarkLimit) >> (kBits - 1 - bit) & 1);
    FillPlane(picture, 0, x0, x1, height, light ? kLight : kDark);
    // Chroma of 128 is neutral, so the blocks carry no colour.
    for (int plane = 1; plane < 3; ++plane)
      FillPlane(picture, plane, x0 >> format->log2_chroma_w, x1 >> format->log2_chroma_w,
                height >> format->log2_chroma_h, 128);
  }
}

int ReadPictureMark(const std::vector<uint8_t>& grey, int width, int height) {
  if (static_cast<int>(grey.size()) < width * height) return -1;
  const auto at = [&](int x, int y) { return static_cast<int>(grey[static_cast<size_t>(y) * width + x]); };
  // The band's top is the first row with light in it (bars are black); it is read a little below that,
  // away from where scaling blends it with what lies above.
  int top = 0;
  while (top < height && [&] {
    for (int x = 0; x < width; ++x)
      if (at(x, top) >= kLightFrom) return false;
    return true;
  }())
    ++top;
  const int row = top + height / 16 + 1;
  if (row >= height) return -1;
  int left = 0;
  while (left < width && at(left, row) < kLightFrom) ++left;
  int right = width - 1;
  while (right > left && at(right, row) < kLightFrom) --right;
  const double block = static_cast<double>(right - left + 1) / kBlocks;
  // Each block is sampled over two neighbouring pixels, so narrower ones cannot be read.
  if (block < 2) return -1;
  int number = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    // The 1.5 skips the light end block and aims at the middle of the bit's own: with blocks 8
    // wide, bit 0 reads pixels 11 and 12 of 8..15.
    const int x = left + static_cast<int>((bit + 1.5) * block);
    const int level = (at(x - 1, row) + at(x, row)) / 2;
    if (level >= kDarkBelow && level < kLightFrom) return -1;
    number = number << 1 | (level >= kLightFrom ? 1 : 0);
  }
  return number;
}

int ReadPictureMarkInLuma(const std::vector<uint8_t>& luma, int width, int height) {
  // A smaller plane would leave some thumbnail pixels covering nothing, and the mean below would
  // divide by zero.
  if (width < kPictureMarkGreyWidth || height < kPictureMarkGreyHeight ||
      static_cast<int64_t>(luma.size()) < static_cast<int64_t>(width) * height)
    return -1;
  // Each thumbnail pixel is the mean of the luma pixels it covers.
  std::vector<uint8_t> grey(static_cast<size_t>(kPictureMarkGreyWidth) * kPictureMarkGreyHeight);
  for (int gy = 0; gy < kPictureMarkGreyHeight; ++gy)
    for (int gx = 0; gx < kPictureMarkGreyWidth; ++gx) {
      const int x0 = gx * width / kPictureMarkGreyWidth, x1 = (gx + 1) * width / kPictureMarkGreyWidth;
      const int y0 = gy * height / kPictureMarkGreyHeight, y1 = (gy + 1) * height / kPictureMarkGreyHeight;
      int sum = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += luma[static_cast<size_t>(y) * width + x];
      grey[static_cast<size_t>(gy) * kPictureMarkGreyWidth + gx] = static_cast<uint8_t>(sum / ((x1 - x0) * (y1 - y0)));
    }
  return ReadPictureMark(grey, kPictureMarkGreyWidth, kPictureMarkGreyHeight);
}

}  // namespace zephrion::test
