// Subtitle palette conversion and blending.
#include "media/SubtitleBlend.h"

#include <algorithm>

namespace zephrion {
namespace {

constexpr int kScaleBits = 10;
constexpr int kOneHalf = 1 << (kScaleBits - 1);
// Rounds by adding a half before truncating, which is right for positive values only; negative
// coefficients are therefore negated outside the call.
constexpr int Fix(double x) { return static_cast<int>(x * (1 << kScaleBits) + 0.5); }

// ITU-R BT.601, studio range (luma 16..235, chroma 16..240).
int LumaOf(int r, int g, int b) {
  // The coefficients come to 263, 516 and 100, so white gives (879 * 255 + 16896) >> 10 = 235 and
  // black gives 16. The offset of 16 is added before the shift, together with the rounding half.
  return (Fix(0.29900 * 219.0 / 255.0) * r + Fix(0.58700 * 219.0 / 255.0) * g + Fix(0.11400 * 219.0 / 255.0) * b +
          (kOneHalf + (16 << kScaleBits))) >>
         kScaleBits;
}
int BlueOf(int r, int g, int b) {
  // The two negative coefficients, 152 and 298, add up to the positive 450, so any grey cancels to
  // exactly 128. Sums can be negative here, and the right shift then rounds them down before 128
  // is added.
  return ((-Fix(0.16874 * 224.0 / 255.0) * r - Fix(0.33126 * 224.0 / 255.0) * g + Fix(0.50000 * 224.0 / 255.0) * b +
           kOneHalf - 1) >>
          kScaleBits) +
         128;
}
int RedOf(int r, int g, int b) {
  return ((Fix(0.50000 * 224.0 / 255.0) * r - Fix(0.41869 * 224.0 / 255.0) * g - Fix(0.08131 * 224.0 / 255.0) * b +
           kOneHalf - 1) >>
          kScaleBits) +
         128;
}

// ((old << s) * (255 - a) + new * a) / (255 << s)
int Blend(int alpha, int old, int value, int shift) {
  // Value is the sum of 1 << shift samples, so old is scaled up to match and one division does
  // both the averaging and the alpha. With alpha 64, old 100, a sum of 400 and shift 1: (200 * 191
  // + 400 * 64) / 510 = 125.
  return ((old << shift) * (255 - alpha) + value * alpha) / (255 << shift);
}

}  // namespace

// Converts in place, so it must run once per palette: a second run would take Y, U, V for R, G, B.
void PaletteToYuva(AVSubtitleRect& rect) {
  if (rect.data[1] == nullptr) return;
  uint32_t* palette = reinterpret_cast<uint32_t*>(rect.data[1]);
  for (int i = 0; i < rect.nb_colors; ++i) {
    const uint32_t argb = palette[i];
    const int a = static_cast<int>(argb >> 24);
    const int r = static_cast<int>((argb >> 16) & 0xff);
    const int g = static_cast<int>((argb >> 8) & 0xff);
    const int b = static_cast<int>(argb & 0xff);
    const int y = std::clamp(LumaOf(r, g, b), 0, 255);
    const int u = std::clamp(BlueOf(r, g, b), 0, 255);
    const int v = std::clamp(RedOf(r, g, b), 0, 255);
    palette[i] = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(u) << 8) |
                 static_cast<uint32_t>(v);
  }
}

void BlendSubtitleRect(uint8_t* const planes[3], const int pitches[3], int width, int height,
                       const AVSubtitleRect& rect) {
  if (rect.data[0] == nullptr || rect.data[1] == nullptr) return;
  const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
  // Clipping happens in picture coordinates, while the pixel lookup subtracts the unclipped rect.x
  // and rect.y. With x = -4 and w = 10 the columns 0 to 5 are drawn, starting from bitmap column
  // 4.
  const int x0 = std::clamp(rect.x, 0, width);
  const int y0 = std::clamp(rect.y, 0, height);
  const int x1 = std::clamp(rect.x + rect.w, 0, width);
  const int y1 = std::clamp(rect.y + rect.h, 0, height);
  if (x0 >= x1 || y0 >= y1) return;
  const auto pixel = [&](int x, int y) {
    return palette[rect.data[0][static_cast<ptrdiff_t>(y - rect.y) * rect.linesize[0] + (x - rect.x)]];
  };
  // Luma per pixel.
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = planes[0] + static_cast<ptrdiff_t>(y) * pitches[0];
    for (int x = x0; x < x1; ++x) {
      const uint32_t yuva = pixel(x, y);
      row[x] = static_cast<uint8_t>(Blend(static_cast<int>(yuva >> 24), row[x], (yuva >> 16) & 0xff, 0));
    }
  }
  // Chroma per 2 x 2 block (fewer pixels at the rectangle's odd edges), with the covered pixels' sum.
  for (int cy = y0 / 2; cy * 2 < y1; ++cy) {
    uint8_t* rowU = planes[1] + static_cast<ptrdiff_t>(cy) * pitches[1];
    uint8_t* rowV = planes[2] + static_cast<ptrdiff_t>(cy) * pitches[2];
    for (int cx = x0 / 2; cx * 2 < x1; ++cx) {
      int count = 0;
      int sumA = 0;
      int sumU = 0;
      int sumV = 0;
      // Visits just the pixels of this block inside the clipped rectangle: with y0 = 3, block row
      // 1 covers row 3 alone.
      for (int y = std::max(cy * 2, y0); y < std::min(cy * 2 + 2, y1); ++y) {
        for (int x = std::max(cx * 2, x0); x < std::min(cx * 2 + 2, x1); ++x) {
          const uint32_t yuva = pixel(x, y);
          sumA += static_cast<int>(yuva >> 24);
          sumU += static_cast<int>((yuva >> 8) & 0xff);
          sumV += static_cast<int>(yuva & 0xff);
          ++count;
        }
      }
      // The shift is the base-2 logarithm of count, as Blend needs for a sum. Alpha is divided by
      // 4 whatever the count, so uncovered pixels weigh in as transparent: two pixels of alpha 128
      // give 64.
      const int shift = count == 4 ? 2 : count == 2 ? 1 : 0;
      // Three covered pixels cannot occur on a 2 x 2 grid clipped to a rectangle.
      const int alpha = sumA / 4;
      rowU[cx] = static_cast<uint8_t>(Blend(alpha, rowU[cx], sumU, shift));
      rowV[cx] = static_cast<uint8_t>(Blend(alpha, rowV[cx], sumV, shift));
    }
  }
}

}  // namespace zephrion
