// The two picture taps: the snapshot and the video hook; and subtitles blended into a picture.
#include <gtest/gtest.h>

#include <cmath>

#include "decode/FFDecoder.h"
#include "media/SubtitleBlend.h"
#include "tests/play/PlayTestSupport.h"

namespace zephrion::test {
namespace {

// Compares all three bytes of each pixel, with the size taken from a alone, so b must be at least
// as large. Equal bitmaps have no error to divide by and give 99 instead of infinity. A mean
// squared error of 65.025 gives 10 * log10(65025 / 65.025) = 30 dB.
double Psnr(const Bitmap& a, const Bitmap& b) {
  double squares = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width() * 3; ++x) {
      const double d = static_cast<double>(a.ScanLine(y)[x]) - b.ScanLine(y)[x];
      squares += d * d;
    }
  }
  const double mse = squares / (static_cast<double>(a.Width()) * a.Height() * 3);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(Snapshot, EmptyWithTimeMinusOneWhenNothingPlays) {
  TFFPlayer player;
  // Starts at 0 so that the -1 checked below can only have been written by Snapshot.
  int64_t time = 0;
  const Bitmap* bitmap = player.Snapshot(time);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 0);
  EXPECT_EQ(bitmap->Height(), 0);
  EXPECT_EQ(time, -1);
}

TEST(Snapshot, EqualsTheDecodersPictureOfTheSameTime) {
  const std::string clip = PlayClip("h264_aac_2s.mp4");
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(clip, 0, true)) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  int64_t time = -1;
  // Copies the bitmap out of the player, so the comparison below works on a picture of its own.
  const Bitmap snapshot = *memory.Player.Snapshot(time);
  ASSERT_EQ(snapshot.Width(), 320);
  ASSERT_EQ(snapshot.Height(), 240);
  ASSERT_GE(time, 0);

  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(clip)) << decoder.LastErrorMessage();
  Bitmap decoded;
  // The decoder walks the file picture by picture until a time equals the snapshot's exactly,
  // without tolerance. When Decode returns false first, found stays false and the test stops
  // there.
  bool found = false;
  while (!found && decoder.Decode(-1)) found = decoder.FramePTS() == time;
  ASSERT_TRUE(found) << "no decoded picture at " << time;
  ASSERT_TRUE(decoder.CopyToBitmap(decoded));
  EXPECT_GT(Psnr(snapshot, decoded), 30.0);
}

TEST(VideoHook, WhatTheHandlerDrawsIsShownAndOnlyWhenSwitchedOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "hook on" : "hook off");
    TMemoryPlayer memory;
    TPlayerRecorder recorder(memory.Player);
    // Atomic because the handler runs on the player's video thread while the test reads the count
    // here.
    std::atomic<int> calls{0};
    memory.Player.SetVideoHook(on);
    memory.Player.SetOnVideoHook([&calls](TCustomPlayer*, Bitmap* bitmap, int64_t, bool& update) {
      ++calls;
      for (int y = 0; y < bitmap->Height(); ++y) std::fill_n(bitmap->ScanLine(y), bitmap->Width() * 3, 255);
      update = true;
    });
    ASSERT_TRUE(memory.Player.Open(PlayClip("h264_aac_2s.mp4"), 0, true)) << memory.Player.LastErrorMessage();
    ASSERT_TRUE(recorder.WaitFor(psPause));
    // The pause report does not by itself prove that a picture was drawn, so the test waits for
    // luma to look at.
    ASSERT_TRUE(WaitUntil([&] { return !memory.Record->LastDrawnPicture().Y.empty(); }));
    const std::vector<uint8_t> luma = memory.Record->LastDrawnPicture().Y;
    // Full white is 235 in studio range; 230 leaves a little room for rounding in the conversion.
    const auto white = std::count_if(luma.begin(), luma.end(), [](uint8_t y) { return y >= 230; });
    if (on) {
      // A player opened paused shows two pictures before it reports the pause, and each goes
      // through the hook.
      EXPECT_GE(calls, 2);
      EXPECT_EQ(white, static_cast<long>(luma.size()));
    } else {
      EXPECT_EQ(calls, 0);
      EXPECT_LT(white, static_cast<long>(luma.size() / 2));
    }
  }
}

TEST(SubtitleBlend, PaletteAlphaDecidesHowMuchOfTheRectangleShows) {
  struct TCase {
    uint32_t Argb;
    // Expected is 16 + (235 - 16) * alpha / 255: alpha 0x80 is 128, which adds 109.9 and gives
    // 126.
    int Luma;  // of a covered pixel over black (16)
  };
  // Opaque white gives studio white; transparent leaves the picture; half alpha lands between.
  for (const TCase item : {TCase{0xffffffff, 235}, TCase{0x00ffffff, 16}, TCase{0x80ffffff, 126}}) {
    SCOPED_TRACE(item.Argb);
    constexpr int kSize = 8;
    // A black 4:2:0 picture: 8x8 luma at 16 and two 4x4 chroma planes at the neutral 128.
    std::vector<uint8_t> y(kSize * kSize, 16), u(kSize * kSize / 4, 128), v(kSize * kSize / 4, 128);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int pitches[3] = {kSize, kSize / 2, kSize / 2};
    uint32_t palette[1] = {item.Argb};
    // All nine pixels hold index 0, the palette's single entry, so one colour fills the rectangle.
    uint8_t indexes[3 * 3] = {};
    AVSubtitleRect rect{};
    rect.x = 1;
    rect.y = 1;
    rect.w = 3;
    rect.h = 3;
    rect.nb_colors = 1;
    rect.data[0] = indexes;
    rect.linesize[0] = 3;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    // The palette is given as ARGB while the planes are YUV, so it is converted before the blend.
    PaletteToYuva(rect);
    BlendSubtitleRect(planes, pitches, kSize, kSize, rect);
    EXPECT_EQ(y[0], 16);                          // outside
    // The rectangle covers columns and rows 1 to 3: (1,1) and (3,3) are its corners, 0 and 4 lie
    // just outside.
    EXPECT_NEAR(y[1 * kSize + 1], item.Luma, 1);  // inside
    EXPECT_NEAR(y[3 * kSize + 3], item.Luma, 1);
    EXPECT_EQ(y[4 * kSize + 4], 16);
    // Chroma sample (3,3) stands for luma 6 and 7, clear of the rectangle; sample (1,1) stands for
    // luma 2 and 3, inside it.
    EXPECT_EQ(u[3 * (kSize / 2) + 3], 128);       // chroma far from the rectangle untouched
    EXPECT_NEAR(u[1 * (kSize / 2) + 1], 128, 1);  // white has neutral chroma
  }
}

}  // namespace
}  // namespace zephrion::test
