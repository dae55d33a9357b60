// Bitmap layout and the converter between library pictures and bitmaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "media/Bitmap.h"
#include "media/BitmapConverter.h"
#include "media/LibraryHolders.h"

namespace zephrion::test {
namespace {

struct TRgb {
  int R, G, B;  // in the units of the depth's own fields
};

// Max holds the full value of each field, so pure red at a depth is R equal to Max.R with G and B
// zero.
struct TDepthFields {
  int Bits;
  TRgb Max;
};

// 8 bits split into 3 red, 3 green and 2 blue, hence 7, 7, 3; at 16 bits green has the extra bit
// and reaches 63.
const TDepthFields kDepths[] = {
    {8, {7, 7, 3}}, {15, {31, 31, 31}}, {16, {31, 63, 31}}, {24, {255, 255, 255}}, {32, {255, 255, 255}},
};

// Reads one pixel in the layout the bitmap documents for its depth.
TRgb PixelAt(const Bitmap& bitmap, int x, int y) {
  const uint8_t* row = bitmap.ScanLine(y);
  switch (bitmap.BitsPerPixel()) {
    case 8: {
      const uint8_t value = row[x];
      // Red sits in the low three bits and blue in the top two, so the byte 0x07 reads as r7 g0
      // b0.
      return {value & 7, (value >> 3) & 7, value >> 6};
    }
    case 15: {
      // Low byte first; the shift binds tighter than the or. The bytes 00 7C make 0x7C00, which is
      // red 31 with the other fields zero.
      const int word = row[2 * x] | row[2 * x + 1] << 8;
      return {(word >> 10) & 31, (word >> 5) & 31, word & 31};
    }
    case 16: {
      const int word = row[2 * x] | row[2 * x + 1] << 8;
      // Red needs no mask because the word never exceeds 0xFFFF: 0xF800 >> 11 is 31.
      return {word >> 11, (word >> 5) & 63, word & 31};
    }
    case 24:
      // Blue is stored first and red last, here and at 32 bits, where the fourth byte is left out
      // of the result.
      return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    default:
      return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
  }
}

// Format and size must be set before av_frame_get_buffer, which works out the planes from them.
// The pixels are not initialised, so callers fill them, and rows may be longer than the picture is
// wide: step by linesize, not by width.
TFramePtr MakeFrame(AVPixelFormat format, int width, int height) {
  TFramePtr frame(av::av_frame_alloc());
  if (!frame) throw std::runtime_error("av_frame_alloc failed");
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (av::av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("av_frame_get_buffer failed");
  return frame;
}

// Pure red: BT.601 limited range Y 81, U 90, V 240.
void FillYuvRed(AVFrame& frame) {
  for (int y = 0; y < frame.height; ++y) std::memset(frame.data[0] + y * frame.linesize[0], 81, frame.width);
  // Chroma planes have half the size in both directions, rounded up so that an odd last row or
  // column still gets its colour; a 16x8 frame has 8x4 samples.
  for (int y = 0; y < (frame.height + 1) / 2; ++y) {
    std::memset(frame.data[1] + y * frame.linesize[1], 90, (frame.width + 1) / 2);
    std::memset(frame.data[2] + y * frame.linesize[2], 240, (frame.width + 1) / 2);
  }
}

// The row padding gets a contrasting colour: nothing of it may show in the bitmap.
void FillRgb24(AVFrame& frame, uint8_t r, uint8_t g, uint8_t b) {
  for (int y = 0; y < frame.height; ++y) {
    std::memset(frame.data[0] + y * frame.linesize[0], 0, frame.linesize[0]);
    // Whole pixels of padding turn pure green. With a linesize of 128, a row of 33 pixels uses 99
    // bytes and pixels 33 to 41 become green; the two bytes left over stay zero.
    for (int x = frame.width; x < frame.linesize[0] / 3; ++x) frame.data[0][y * frame.linesize[0] + 3 * x + 1] = 255;
    for (int x = 0; x < frame.width; ++x) {
      uint8_t* pixel = frame.data[0] + y * frame.linesize[0] + 3 * x;
      pixel[0] = r;
      pixel[1] = g;
      pixel[2] = b;
    }
  }
}

// Every pixel has its red field within Tolerance of full and green and blue within Tolerance of zero.
void ExpectAllRed(const Bitmap& bitmap, const TRgb& max, int tolerance) {
  int wrong = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TRgb pixel = PixelAt(bitmap, x, y);
      if (pixel.R < max.R - tolerance || pixel.G > tolerance || pixel.B > tolerance) {
        // Only the first three bad pixels are printed, while the count goes on for the total
        // below.
        if (++wrong <= 3)
          ADD_FAILURE() << bitmap.BitsPerPixel() << " bpp pixel (" << x << "," << y << ") is r" << pixel.R << " g"
                        << pixel.G << " b" << pixel.B;
      }
    }
  EXPECT_EQ(wrong, 0) << "of " << bitmap.Width() * bitmap.Height() << " pixels";
}

TEST(BitmapTest, RowsArePaddedToFourBytes) {
  // The stride is the row's bytes rounded up to a multiple of four: 5 pixels at 24 bpp take 15
  // bytes and give 16, and 3 pixels at 15 bpp take two bytes each, 6 in all, and give 8. A width
  // of zero is allowed and gives empty rows.
  struct TCase {
    int Width, Bits, Stride;
  } cases[] = {{1, 24, 4}, {3, 24, 12}, {5, 24, 16}, {5, 8, 8}, {3, 15, 8}, {3, 16, 8}, {3, 32, 12}, {0, 24, 0}};
  for (const TCase& c : cases) {
    Bitmap bitmap(c.Width, 3, c.Bits);
    EXPECT_EQ(bitmap.BytesPerRow(), c.Stride) << c.Width << " pixels at " << c.Bits << " bpp";
    // The difference is positive, so a later row lies at a higher address, with no gap beyond the
    // stride.
    EXPECT_EQ(bitmap.ScanLine(2) - bitmap.ScanLine(0), 2 * c.Stride);
  }
}

TEST(BitmapTest, RejectsUnknownDepthAndNegativeSize) {
  EXPECT_THROW(Bitmap(4, 4, 12), std::invalid_argument);
  EXPECT_THROW(Bitmap(-1, 4, 24), std::invalid_argument);
  Bitmap bitmap(4, 4, 24);
  // Resizing an existing bitmap has to make the same check as the constructor.
  EXPECT_THROW(bitmap.SetSize(4, -2), std::invalid_argument);
}

TEST(BitmapTest, CopyTakesPixelsAndKeepsItsOwnMemory) {
  Bitmap first(5, 3, 16);
  // The padding is filled too, so the comparison below covers whole rows. A row has 12 bytes here
  // and the largest value is 2 * 31 + 11 = 73, so nothing wraps.
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < first.BytesPerRow(); ++i) first.ScanLine(y)[i] = static_cast<uint8_t>(y * 31 + i);
  // Starts with another size and depth, so the assignment has to replace both along with the
  // pixels.
  Bitmap second(1, 1, 32);
  second = first;
  ASSERT_EQ(second.Width(), 5);
  ASSERT_EQ(second.Height(), 3);
  ASSERT_EQ(second.BitsPerPixel(), 16);
  EXPECT_EQ(std::memcmp(second.Bits(), first.Bits(), 3 * first.BytesPerRow()), 0);
  first.FillBlack();
  // Row 2, byte 1 was written as 63; had the copy shared its memory, FillBlack on the first bitmap
  // would have made it 0.
  EXPECT_EQ(second.ScanLine(2)[1], 2 * 31 + 1);
  EXPECT_EQ(first.ScanLine(2)[1], 0);
}

TEST(BitmapConverterTest, ResetChoosesDepthAndFormat) {
  // Bits is the storage size and BitmapFormat the depth of the bitmap, which differ only for 15:
  // its pixels take 16 bits. Depths that are not supported, here 12 and 0, fall back to 24.
  struct TCase {
    int Requested, Bits, BitmapFormat;
    AVPixelFormat Format;
  } cases[] = {
      {8, 8, 8, AV_PIX_FMT_BGR8},     {15, 16, 15, AV_PIX_FMT_RGB555LE}, {16, 16, 16, AV_PIX_FMT_RGB565LE},
      {24, 24, 24, AV_PIX_FMT_BGR24}, {32, 32, 32, AV_PIX_FMT_BGRA},     {12, 24, 24, AV_PIX_FMT_BGR24},
      {0, 24, 24, AV_PIX_FMT_BGR24},
  };
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8);
  FillYuvRed(*frame);
  for (const TCase& c : cases) {
    TBitmapConverter converter(32);
    // A conversion at 32 bits comes first, so that there is a bitmap, a buffer and a source for
    // the reset to drop.
    ASSERT_TRUE(converter.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_YUV420P, 16, 8));
    converter.ResetConverter(c.Requested);
    EXPECT_EQ(converter.BitsPerPixel(), c.Bits) << c.Requested;
    EXPECT_EQ(converter.BitmapPixelFormat(), c.BitmapFormat) << c.Requested;
    EXPECT_EQ(converter.RgbPixelFormat(), c.Format) << c.Requested;
    // Everything of the previous depth is gone.
    EXPECT_EQ(converter.Bitmap(), nullptr);
    EXPECT_EQ(converter.BufferSize(), 0);
    EXPECT_EQ(converter.Source().Data[0], nullptr);
    EXPECT_EQ(converter.BitmapInfo().Bits, nullptr);
  }
}

// A red picture must be red in the bitmap at every depth: the library format and the bitmap layout agree.
TEST(BitmapConverterTest, RedStaysRedAtEveryDepth) {
  TFramePtr yuv = MakeFrame(AV_PIX_FMT_YUV420P, 32, 16);
  FillYuvRed(*yuv);
  TFramePtr rgb = MakeFrame(AV_PIX_FMT_RGB24, 33, 15);  // odd sizes on purpose
  FillRgb24(*rgb, 255, 0, 0);
  for (const TDepthFields& depth : kDepths) {
    SCOPED_TRACE(depth.Bits);
    TBitmapConverter converter(depth.Bits);
    ASSERT_TRUE(converter.FrameToRgb(PictureOf(*rgb), AV_PIX_FMT_RGB24, 33, 15));
    ASSERT_NE(converter.Bitmap(), nullptr);
    EXPECT_EQ(converter.Bitmap()->Width(), 33);
    EXPECT_EQ(converter.Bitmap()->Height(), 15);
    EXPECT_EQ(converter.Bitmap()->BitsPerPixel(), depth.Bits);
    // RGB red is already full range, so it has to arrive exactly, and a padding pixel read by
    // mistake would show up as green.
    ExpectAllRed(*converter.Bitmap(), depth.Max, 0);

    // The decoded-video case; the coarse 8-bit fields may be dithered by one step.
    ASSERT_TRUE(converter.FrameToRgb(PictureOf(*yuv), AV_PIX_FMT_YUV420P, 32, 16));
    // The same converter held a 33x15 bitmap until now, so this also checks that a new picture
    // size replaces the old one.
    EXPECT_EQ(converter.Bitmap()->Width(), 32);
    // Max.R / 16 allows one step at 15 and 16 bits (31 / 16 = 1) and 15 at 24 and 32 bits (255 /
    // 16 = 15), for the rounding from YUV.
    ExpectAllRed(*converter.Bitmap(), depth.Max, depth.Bits == 8 ? 1 : depth.Max.R / 16);
    if (depth.Bits == 32) {
      // YUV420P carries no alpha, so the conversion has to supply an opaque value; this looks at
      // pixel 9 of row 7.
      EXPECT_EQ(converter.Bitmap()->ScanLine(7)[4 * 9 + 3], 255) << "alpha";
    }
  }
}

// An even-sized picture already in the bitmap's format and row size is taken as it is.
TEST(BitmapConverterTest, UsesThePictureItselfOnlyWhenItFitsTheBitmap) {
  // Each refused case breaks one condition only. At width 15 a row takes 45 bytes, padded to 48,
  // so the row size matches and just the odd width rules it out.
  struct TCase {
    const char* Name;
    AVPixelFormat Format;
    int Width, Height, Linesize;
    bool Direct;
  } cases[] = {
      {"even BGR24, bitmap row size", AV_PIX_FMT_BGR24, 16, 6, 48, true},
      {"odd width", AV_PIX_FMT_BGR24, 15, 6, 48, false},
      {"odd height", AV_PIX_FMT_BGR24, 16, 5, 48, false},
      {"padded rows", AV_PIX_FMT_BGR24, 16, 6, 64, false},
      {"other format", AV_PIX_FMT_RGB24, 16, 6, 48, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Declared before the converter and so destroyed after it: in the direct case the converter's
    // source points straight into this memory.
    std::vector<uint8_t> memory(static_cast<size_t>(c.Linesize) * c.Height);
    // Values wrap at 256, but neighbouring bytes always differ by 7, so exchanged channels or a
    // shifted row cannot go unnoticed.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 3);
    TPicture picture;
    picture.Data[0] = memory.data();
    picture.Linesize[0] = c.Linesize;
    TBitmapConverter converter(24);
    ASSERT_TRUE(converter.FrameToRgb(picture, c.Format, c.Width, c.Height));
    const Bitmap& bitmap = *converter.Bitmap();
    if (c.Direct) {
      // Taken directly, the caller's memory is the source and no buffer is allocated; otherwise
      // the source is the converter's own picture.
      EXPECT_EQ(converter.Source().Data[0], memory.data());
      EXPECT_EQ(converter.BitmapInfo().Bits, memory.data());
      EXPECT_EQ(converter.BufferSize(), 0) << "nothing converted";
    } else {
      EXPECT_EQ(converter.Source().Data[0], converter.Picture().Data[0]);
      EXPECT_NE(converter.Source().Data[0], memory.data());
      EXPECT_GT(converter.BufferSize(), 0);
    }
    EXPECT_EQ(converter.BitmapInfo().Width, c.Width);
    EXPECT_EQ(converter.BitmapInfo().Height, c.Height);
    EXPECT_EQ(converter.BitmapInfo().BytesPerRow, converter.Source().Linesize[0]);
    EXPECT_EQ(converter.BitmapInfo().BitsPerPixel, 24);
    // The pixels survive either way.
    for (int y = 0; y < c.Height; ++y) {
      const uint8_t* from = memory.data() + y * c.Linesize;
      const uint8_t* to = bitmap.ScanLine(y);
      for (int x = 0; x < c.Width; ++x) {
        // BGR24 must arrive byte for byte, while RGB24 must have its first and third bytes
        // exchanged; green is in the middle of both.
        const bool bgr = c.Format == AV_PIX_FMT_BGR24;
        ASSERT_TRUE(to[3 * x] == from[3 * x + (bgr ? 0 : 2)] && to[3 * x + 1] == from[3 * x + 1] &&
                    to[3 * x + 2] == from[3 * x + (bgr ? 2 : 0)])
            << "pixel (" << x << "," << y << ")";
      }
    }
  }
}

TEST(BitmapConverterTest, NoBitmapFlagConvertsWithoutMakingABitmap) {
  TFramePtr yuv = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8);
  FillYuvRed(*yuv);
  TBitmapConverter converter(24);
  ASSERT_TRUE(converter.FrameToRgb(PictureOf(*yuv), AV_PIX_FMT_YUV420P, 16, 8, true));
  EXPECT_EQ(converter.Bitmap(), nullptr);
  // Pixel 5 of row 3, found through the source's own linesize since there is no bitmap to ask.
  // Byte 2 is red and byte 1 green.
  const uint8_t* pixel = converter.Source().Data[0] + 3 * converter.Source().Linesize[0] + 3 * 5;
  EXPECT_GE(pixel[2], 240);
  EXPECT_LE(pixel[1], 15);
}

TEST(BitmapConverterTest, BufferGrowsButNeverShrinks) {
  TBitmapConverter converter(32);
  auto convert = [&](int width, int height) {
    // The frame is freed when the lambda returns; the converted pixels are in the converter's own
    // buffer, so its bitmap can still be read afterwards.
    TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, width, height);
    FillYuvRed(*frame);
    EXPECT_TRUE(converter.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_YUV420P, width, height));
    return converter.BufferSize();
  };
  EXPECT_EQ(convert(64, 32), 64 * 32 * 4);
  // This picture needs only 16 * 8 * 4 = 512 bytes, yet the 8192 of the first stay allocated. The
  // bitmap does follow the smaller size, and 80x40 then raises the buffer to 12800.
  EXPECT_EQ(convert(16, 8), 64 * 32 * 4);
  EXPECT_EQ(converter.Bitmap()->Width(), 16);
  EXPECT_EQ(convert(80, 40), 80 * 40 * 4);
}

// What a hook does: draw on the bitmap, copy it back, convert back into the video frame.
TEST(BitmapConverterTest, DrawingGoesBackIntoTheFrame) {
  for (int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 32, 16);
    // Whole planes are filled, padding included: 16 rows of luma and 8 of each chroma plane. At
    // 128 chroma is neutral, so any red found later comes from the drawing.
    for (int plane = 0; plane < 3; ++plane)  // mid grey
      std::memset(frame->data[plane], 128, static_cast<size_t>(frame->linesize[plane]) * (plane ? 8 : 16));
    TBitmapConverter hook(bits);
    ASSERT_TRUE(hook.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_YUV420P, 32, 16));
    Bitmap& bitmap = *hook.Bitmap();
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        uint8_t* pixel = bitmap.ScanLine(y) + x * (bits / 8);
        if (bits == 16) {
          pixel[0] = 0x00;  // 0xF800: red field full
          pixel[1] = 0xF8;
        } else {
          pixel[0] = 0;
          pixel[1] = 0;
          pixel[2] = 255;
          if (bits == 32) pixel[3] = 255;
        }
      }
    // Has to come before RgbToFrame, which converts from the source: the drawing was made on the
    // bitmap and must be carried over first.
    hook.BitmapToSource();
    ASSERT_TRUE(hook.RgbToFrame(PictureOf(*frame), AV_PIX_FMT_YUV420P, 32, 16));
    // The values are those FillYuvRed writes, within 3 for rounding. Chroma sample (4,3) stands
    // for the pixels 8 and 9 of rows 6 and 7.
    EXPECT_NEAR(frame->data[0][5 * frame->linesize[0] + 7], 81, 3);
    EXPECT_NEAR(frame->data[1][3 * frame->linesize[1] + 4], 90, 3);
    EXPECT_NEAR(frame->data[2][3 * frame->linesize[2] + 4], 240, 3);

    // A fresh converter sees only what reached the frame, not what the hook still holds. The
    // tolerance of 8 covers the way to YUV and back.
    TBitmapConverter check(24);
    ASSERT_TRUE(check.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_YUV420P, 32, 16));
    ExpectAllRed(*check.Bitmap(), {255, 255, 255}, 8);
  }
}

TEST(BitmapConverterTest, RefusesWhatItCannotConvert) {
  TFramePtr frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8);
  FillYuvRed(*frame);
  TBitmapConverter converter(24);
  // Must stay ahead of any successful conversion, since it tests a converter that has no source
  // picture yet.
  EXPECT_FALSE(converter.RgbToFrame(PictureOf(*frame), AV_PIX_FMT_YUV420P, 16, 8)) << "nothing converted yet";
  EXPECT_FALSE(converter.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_NONE, 16, 8)) << "no scaler for that";
  EXPECT_FALSE(converter.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_YUV420P, 0, 8));
  // Succeeds on the same converter, so the refusals above left it usable.
  ASSERT_TRUE(converter.FrameToRgb(PictureOf(*frame), AV_PIX_FMT_YUV420P, 16, 8));
  TFramePtr larger = MakeFrame(AV_PIX_FMT_YUV420P, 32, 16);
  // The source is 16x8 at this point and cannot fill a 32x16 frame. The refusal must not disturb
  // it, as the last call then converts at the matching size.
  EXPECT_FALSE(converter.RgbToFrame(PictureOf(*larger), AV_PIX_FMT_YUV420P, 32, 16)) << "larger than Source";
  EXPECT_TRUE(converter.RgbToFrame(PictureOf(*frame), AV_PIX_FMT_YUV420P, 16, 8));
}

}  // namespace
}  // namespace zephrion::test
