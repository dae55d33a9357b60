// The picture-geometry rules the player, the editor, the thumbnails, job building and the watermark share:
// display shapes, fitting, crop percentages, frames, bands and masks, the watermark's place and a job's
// output picture, as tables of sizes with square and non-square pixels.
#include <gtest/gtest.h>

#include <ostream>

#include "media/PictureGeometry.h"

namespace zephrion {

std::ostream& operator<<(std::ostream& out, const TPictureRect& r) {
  return out << "{" << r.X << "," << r.Y << " " << r.W << "x" << r.H << "}";
}
std::ostream& operator<<(std::ostream& out, const TPictureSize& s) { return out << s.Width << "x" << s.Height; }
std::ostream& operator<<(std::ostream& out, const TCropBands& b) {
  return out << "{L" << b.Left << " T" << b.Top << " R" << b.Right << " B" << b.Bottom << "}";
}

namespace test {
namespace {

constexpr TSampleAspect kSquare{1, 1};
constexpr TSampleAspect kUnknown{0, 1};
constexpr TSampleAspect kPal169{16, 11};   // 720x576 shown at 20:11
constexpr TSampleAspect kCif{12, 11};      // 352x288 shown at 4:3
constexpr TSampleAspect kPalWide{64, 45};  // 720x576 shown at 16:9

TOutputRequest Request(TPictureSize source, TSampleAspect aspect, TCropPercents crop, TPictureSize fixed = {},
                       long long aspectNum = 0, long long aspectDen = 1, TZoom zoom = TZoom::Stretch) {
  return {source, aspect, crop, fixed, aspectNum, aspectDen, zoom};
}

TEST(PictureGeometry, DisplayShapeAppliesTheSampleAspectToTheWidth) {
  const struct {
    TPictureSize Size;
    TSampleAspect Aspect;
    TPictureSize Shown;
    double Ratio;
  } cases[] = {
      {{640, 480}, kUnknown, {640, 480}, 4.0 / 3},
      {{720, 576}, kSquare, {720, 576}, 1.25},
      {{352, 288}, kCif, {384, 288}, 4.0 / 3},
      {{352, 288}, kPal169, {512, 288}, 16.0 / 9},
      {{720, 576}, kPal169, {1047, 576}, 20.0 / 11},
      {{720, 576}, kPalWide, {1024, 576}, 16.0 / 9},
      {{720, 480}, {8, 9}, {640, 480}, 4.0 / 3},  // narrow pixels
      {{720, 576}, {-3, 2}, {720, 576}, 1.25},    // nonsense counts as square
      {{0, 288}, kCif, {0, 288}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Size << " " << c.Aspect.Num << ":" << c.Aspect.Den);
    EXPECT_EQ(DisplaySize(c.Size, c.Aspect), c.Shown);
    EXPECT_NEAR(DisplayAspect(c.Size, c.Aspect), c.Ratio, 1e-9);
  }
}

TEST(PictureGeometry, EvenRounding) {
  const struct {
    double Value;
    int Even;
  } cases[] = {{359.2, 360}, {258.75, 258}, {346.67, 346}, {611.0, 612}, {145.0, 146}, {0.345, 0}, {2.9, 2}};
  for (const auto& c : cases) EXPECT_EQ(EvenNearest(c.Value), c.Even) << c.Value;
  EXPECT_EQ(EvenDown(641), 640);
  EXPECT_EQ(EvenDown(404), 404);
  EXPECT_EQ(EvenDown(1), 2);
}

TEST(PictureGeometry, FitRectLetterboxesWithEvenSides) {
  const struct {
    TPictureSize Area;
    double Aspect;
    TPictureRect Fitted;
  } cases[] = {
      {{345, 260}, 4.0 / 3, {0, 1, 345, 258}},  // the editor's and play panel's area, 640x480 square
      {{345, 260}, 2.35, {0, 57, 345, 146}},
      {{345, 260}, 16.0 / 9, {0, 33, 345, 194}},
      {{345, 260}, 20.0 / 11, {0, 35, 345, 190}},   // 720x576 with 16:11 pixels
      {{345, 260}, 9.0 / 16, {99, 0, 146, 260}},    // as high as the area
      {{345, 260}, 345.0 / 260, {0, 0, 345, 260}},  // the area's own shape fills it
      {{400, 200}, 4.0 / 3, {67, 0, 266, 200}},
      {{64, 46}, 4.0 / 3, {1, 0, 62, 46}},  // a list thumbnail of 352x288 with 12:11 pixels
      {{64, 46}, 20.0 / 11, {0, 5, 64, 36}},
      {{64, 48}, 16.0 / 9, {0, 6, 64, 36}},
      {{64, 46}, 64.0 / 46, {0, 0, 64, 46}},
      {{10, 10}, 10.0 / 3, {0, 3, 10, 4}},
      {{345, 260}, 1000.0, {0, 129, 345, 2}},  // a sliver still shows
      {{345, 260}, 0.0, {}},
      {{0, 260}, 4.0 / 3, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitRect(c.Area, c.Aspect), c.Fitted) << c.Area << " at " << c.Aspect;
}

// The editor's frame over the shown picture, its percentages, the source pixels they cut and the masks.
TEST(PictureGeometry, CropFramePercentsBandsAndMasks) {
  const TPictureRect whole{0, 0, 345, 260};
  const TPictureRect wide{0, 33, 345, 194};  // a 16:9 picture letterboxed in the area
  const struct {
    const char* Name;
    TPictureRect Frame;
    TPictureRect Picture;
    TCropPercents Percents;
    std::array<TPictureRect, 4> Masks;  // top, left, right, bottom
  } cases[] = {
      {"all sides",
       {34, 52, 293, 169},
       whole,
       {34 * 100.0L / 345, 20, 18 * 100.0L / 345, 15},
       {{{0, 0, 345, 52}, {0, 52, 34, 169}, {327, 52, 18, 169}, {0, 221, 345, 39}}}},
      {"top of a letterboxed picture",
       {0, 81, 345, 146},
       wide,
       {0, 48 * 100.0L / 194, 0, 0},
       {{{0, 33, 345, 48}, {0, 81, 0, 146}, {345, 81, 0, 146}, {0, 227, 345, 0}}}},
      {"the whole area over the picture cuts nothing",
       whole,
       wide,
       {0, 0, 0, 0},
       {{{0, 33, 345, 0}, {0, 33, 0, 194}, {345, 33, 0, 194}, {0, 227, 345, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCropPercents percents = CropPercentsOf(c.Frame, c.Picture);
    EXPECT_NEAR(double(percents.Left), double(c.Percents.Left), 1e-9);
    EXPECT_NEAR(double(percents.Top), double(c.Percents.Top), 1e-9);
    EXPECT_NEAR(double(percents.Right), double(c.Percents.Right), 1e-9);
    EXPECT_NEAR(double(percents.Bottom), double(c.Percents.Bottom), 1e-9);
    const auto masks = CropMasks(c.Frame, c.Picture);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(masks[i], c.Masks[i]) << "mask " << i;
    // Stored and loaded again, the frame comes back where it was (on the picture).
    const TPictureRect onPicture{std::max(c.Frame.X, c.Picture.X), std::max(c.Frame.Y, c.Picture.Y),
                                 std::min(c.Frame.Right(), c.Picture.Right()) - std::max(c.Frame.X, c.Picture.X),
                                 std::min(c.Frame.Bottom(), c.Picture.Bottom()) - std::max(c.Frame.Y, c.Picture.Y)};
    const TPictureRect reloaded = CropFrameRect(percents, c.Picture);
    EXPECT_NEAR(reloaded.X, onPicture.X, 1);
    EXPECT_NEAR(reloaded.Y, onPicture.Y, 1);
    EXPECT_NEAR(reloaded.W, onPicture.W, 1);
    EXPECT_NEAR(reloaded.H, onPicture.H, 1);
  }
  // Stored percentages put the frame at truncated offsets and sizes.
  EXPECT_EQ(CropFrameRect({10, 20, 5, 15}, whole), (TPictureRect{34, 52, 293, 169}));
  EXPECT_EQ(CropFrameRect({0, 25, 0, 0}, wide), (TPictureRect{0, 81, 345, 146}));
  EXPECT_EQ(CropFrameRect({10, 25, 20, 5}, wide), (TPictureRect{34, 81, 242, 136}));

  const struct {
    TPictureSize Source;
    TCropPercents Crop;
    TCropBands Bands;
    TPictureSize Kept;
  } bands[] = {
      {{641, 480}, {10, 12.4L, 0.5L, 0}, {64, 58, 2, 0}, {575, 422}},  // truncated, then even
      {{1280, 720}, {10, 10, 10, 10}, {128, 72, 128, 72}, {1024, 576}},
      {{720, 576}, {10, 10, 10, 10}, {72, 56, 72, 56}, {576, 464}},
      {{1280, 720}, {25, 50, 0, 0}, {320, 360, 0, 0}, {960, 360}},
      {{320, 240}, {60, 0, 60, 0}, {192, 0, 192, 0}, {0, 240}},  // more than all of it leaves nothing
  };
  for (const auto& c : bands) {
    EXPECT_EQ(CropBandsOf(c.Crop, c.Source), c.Bands) << c.Source;
    EXPECT_EQ(KeptSize(c.Source, c.Bands), c.Kept) << c.Source;
  }

  // Found bands stored as percentages give the same bands again, whatever the side's length.
  for (const TPictureSize source : {TPictureSize{640, 480}, TPictureSize{1920, 1080}, TPictureSize{641, 359}}) {
    for (const TCropBands bands : {TCropBands{0, 60, 0, 60}, TCropBands{80, 0, 80, 0}, TCropBands{2, 140, 6, 138}}) {
      EXPECT_EQ(CropBandsOf(CropPercentsOfBands(bands, source), source), bands) << source;
    }
  }
  EXPECT_EQ(CropPercentsOfBands({}, {640, 480}), TCropPercents{});
}

// The percentages are of the picture drawn on: a watermark meant for a 1920x1080 source lands inside a
// 320x240 output.
TEST(PictureGeometry, WatermarkPositionTruncatesThePercentagesOfThePicture) {
  const struct {
    TPictureSize Picture;
    long double Left, Top;
    TPicturePoint Place;
  } cases[] = {
      {{320, 240}, 75, 90, {240, 216}},  {{1920, 1080}, 75, 90, {1440, 972}},   {{641, 481}, 75, 90, {480, 432}},
      {{1024, 576}, 10, 50, {102, 288}}, {{641, 480}, 33.3L, 12.5L, {213, 60}}, {{384, 288}, 100, 0, {384, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(WatermarkPosition(c.Picture, c.Left, c.Top), c.Place) << c.Picture;
}

TEST(PictureGeometry, OutputPictureOfAJob) {
  const TCropPercents none;
  const TCropPercents tenEach{10, 10, 10, 10};
  const struct {
    const char* Name;
    TOutputRequest Request;
    TPictureSize Frame;
    TPictureSize Scaled;
    TCropBands Crop;
    long long AspectNum, AspectDen;  // 0: left to the profile's text or the engine
    TPicturePoint Pad;               // {-1, -1}: not padded
  } cases[] = {
      // The original size: what the crop keeps, at the source's pixels.
      {"original size",
       Request({1280, 720}, kUnknown, none, {}, 0, 1, TZoom::Letterbox),
       {1280, 720},
       {1280, 720},
       {},
       0,
       1,
       {-1, -1}},
      {"odd original size", Request({641, 480}, kUnknown, none), {640, 480}, {640, 480}, {}, 0, 1, {-1, -1}},
      {"original size cropped",
       Request({1280, 720}, kUnknown, tenEach),
       {1024, 576},
       {1024, 576},
       {128, 72, 128, 72},
       16,
       9,
       {-1, -1}},
      {"top quarter off",
       Request({1280, 720}, kSquare, {0, 25, 0, 0}),
       {1280, 540},
       {1280, 540},
       {0, 180, 0, 0},
       64,
       27,
       {-1, -1}},
      // 576x464 pixels of 16:11 show at 576*16 : 464*11, the 20:11 of the source to the even bands.
      {"non-square cropped",
       Request({720, 576}, kPal169, tenEach),
       {576, 464},
       {576, 464},
       {72, 56, 72, 56},
       576,
       319,
       {-1, -1}},
      {"cropped, an aspect asked",
       Request({720, 576}, kPal169, tenEach, {}, 4, 3),
       {576, 464},
       {576, 464},
       {72, 56, 72, 56},
       0,
       1,
       {-1, -1}},
      // A fixed size: the zoom choice fits the kept picture into it.
      {"stretch",
       Request({640, 480}, kUnknown, none, {640, 360}, 0, 1, TZoom::Stretch),
       {640, 360},
       {640, 360},
       {},
       16,
       9,
       {-1, -1}},
      {"letterbox",
       Request({640, 480}, kUnknown, none, {640, 360}, 0, 1, TZoom::Letterbox),
       {640, 360},
       {480, 360},
       {},
       4,
       3,
       {80, 0}},
      {"crop",
       Request({640, 480}, kUnknown, none, {640, 360}, 0, 1, TZoom::Crop),
       {640, 360},
       {640, 360},
       {0, 60, 0, 60},
       16,
       9,
       {-1, -1}},
      // A 720x576 frame shown at 16:9 (pixels 64:45): the 4:3 picture takes 3/4 of its width.
      {"letterbox on a wide frame",
       Request({640, 480}, kUnknown, none, {720, 576}, 16, 9, TZoom::Letterbox),
       {720, 576},
       {540, 576},
       {},
       4,
       3,
       {90, 0}},
      {"stretch on a wide frame",
       Request({640, 480}, kUnknown, none, {720, 576}, 16, 9, TZoom::Stretch),
       {720, 576},
       {720, 576},
       {},
       0,
       1,
       {-1, -1}},
      {"letterbox, odd frame",
       Request({640, 480}, kUnknown, none, {641, 361}, 0, 1, TZoom::Letterbox),
       {641, 361},
       {641, 361},
       {},
       641,
       361,
       {-1, -1}},
      {"letterbox, same shape",
       Request({1280, 720}, kUnknown, none, {640, 360}, 0, 1, TZoom::Letterbox),
       {640, 360},
       {640, 360},
       {},
       16,
       9,
       {-1, -1}},
      {"letterbox of 12:11 pixels",
       Request({352, 288}, kCif, none, {640, 360}, 0, 1, TZoom::Letterbox),
       {640, 360},
       {480, 360},
       {},
       4,
       3,
       {80, 0}},
      {"letterbox of 16:11 pixels",
       Request({720, 576}, kPal169, none, {640, 360}, 0, 1, TZoom::Letterbox),
       {640, 360},
       {640, 352},
       {},
       20,
       11,
       {0, 4}},
      {"crop of 16:11 pixels",
       Request({720, 576}, kPal169, none, {640, 360}, 0, 1, TZoom::Crop),
       {640, 360},
       {640, 360},
       {8, 0, 8, 0},
       16,
       9,
       {-1, -1}},
      {"crop then stretch",
       Request({1280, 720}, kUnknown, {25, 50, 0, 0}, {640, 360}, 0, 1, TZoom::Stretch),
       {640, 360},
       {640, 360},
       {320, 360, 0, 0},
       16,
       9,
       {-1, -1}},
      // The user's crop first, then the zoom's own cut of what is left.
      {"user crop then zoom crop",
       Request({1280, 720}, kUnknown, {0, 0, 0, 50}, {640, 360}, 0, 1, TZoom::Crop),
       {640, 360},
       {640, 360},
       {320, 0, 320, 360},
       16,
       9,
       {-1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutputPicture out = OutputPicture(c.Request);
    EXPECT_EQ(out.Frame, c.Frame);
    EXPECT_EQ(out.Scaled, c.Scaled);
    EXPECT_EQ(out.Crop, c.Crop);
    EXPECT_EQ(out.AspectNum, c.AspectNum);
    if (c.AspectNum != 0) {
      EXPECT_EQ(out.AspectDen, c.AspectDen);
    }
    EXPECT_EQ(out.Padded, c.Pad.X >= 0);
    if (c.Pad.X >= 0) {
      EXPECT_EQ(out.Pad, c.Pad);
    }
  }
  // The kept part of a 20:11 source keeps its shape to a rounding of the even bands.
  const TOutputPicture kept = OutputPicture(Request({720, 576}, kPal169, tenEach));
  EXPECT_NEAR(double(kept.AspectNum) / kept.AspectDen, 20.0 / 11, 0.02);
  EXPECT_EQ(OutputPicture(Request({640, 480}, kUnknown, none, {720, 576}, 16, 9)).OutputPixels, kPalWide);
}

// Where the output frame lies over the shown source: a watermark drawn on the output shows there.
TEST(PictureGeometry, OutputFrameOverTheShownPicture) {
  const struct {
    const char* Name;
    TOutputRequest Request;
    TPictureRect Shown;
    TPictureRectF Frame;
  } cases[] = {
      {"cropped original size",
       Request({1280, 720}, kUnknown, {10, 10, 10, 10}),
       {0, 33, 345, 194},
       {128 * 345.0 / 1280, 33 + 72 * 194.0 / 720, 1024 * 345.0 / 1280, 576 * 194.0 / 720}},
      {"letterboxed into a wide frame",
       Request({640, 480}, kUnknown, {}, {640, 360}, 0, 1, TZoom::Letterbox),
       {0, 0, 320, 240},
       {-80 * 240.0 / 360, 0, 640 * 240.0 / 360, 240}},
      {"the zoom cuts the top and bottom",
       Request({640, 480}, kUnknown, {}, {640, 360}, 0, 1, TZoom::Crop),
       {0, 0, 320, 240},
       {0, 30, 320, 180}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPictureRectF frame = OutputFrameOnShown(OutputPicture(c.Request), c.Request.Source, c.Shown);
    EXPECT_NEAR(frame.X, c.Frame.X, 1e-6);
    EXPECT_NEAR(frame.Y, c.Frame.Y, 1e-6);
    EXPECT_NEAR(frame.W, c.Frame.W, 1e-6);
    EXPECT_NEAR(frame.H, c.Frame.H, 1e-6);
  }
}

}  // namespace
}  // namespace test
}  // namespace zephrion
