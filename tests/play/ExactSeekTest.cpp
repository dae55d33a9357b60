// Seeks land on the picture displayed at the target, whatever the spacing of the key pictures, playing or
// paused: the picture shown is the decoder's picture at that time (each picture carries its number).
#include <gtest/gtest.h>

#include <cmath>

#include "decode/FFDecoder.h"
#include "media/DisplayText.h"
#include "tests/cli/CliRunner.h"
#include "tests/play/PlayTestSupport.h"
#include "tests/support/PictureMarks.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

constexpr double kClipSeconds = 12.0;
constexpr int kFramesPerSecond = 25;
// Pictures count from 0, so 12 s at 25 a second end with number 299.
constexpr int kLastPicture = static_cast<int>(kClipSeconds * kFramesPerSecond) - 1;

// 12 s of numbered pictures with a key picture every KeySpacing seconds.
std::string MarkedClip(int keySpacing) {
  TClipSpec spec;
  spec.FileName = "play/marked_key" + std::to_string(keySpacing) + "s.mp4";
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Seconds = kClipSeconds;
  // The interval is counted in pictures: a spacing of 10 s gives 250, so the key pictures are
  // numbers 0 and 250.
  spec.KeyFrameInterval = keySpacing * kFramesPerSecond;
  spec.MarkPictures = true;
  return GenerateClip(spec);
}

int MarkOf(const std::vector<uint8_t>& luma, int width, int height) {
  return ReadPictureMarkInLuma(luma, width, height);
}

// The number of the decoder's picture on screen at Target (microseconds): the last one starting at or
// before it. -1 when the decoder cannot tell.
int DecodersMarkAt(const std::string& clip, int64_t target) {
  TFFDecoder decoder;
  if (!decoder.LoadFile(clip)) return -1;
  int mark = -1;
  // Decodes from the start of the file without seeking, which keeps the reference independent of
  // the seek code under test. The loop stops at the first picture that starts after the target:
  // for 3530000 picture 88 (3520000) is kept and picture 89 (3560000) ends it. With no picture at
  // or before the target the result stays -1.
  while (decoder.Decode(-1) && decoder.FramePTS() <= target) {
    const TPicture& picture = decoder.Picture();
    std::vector<uint8_t> luma(static_cast<size_t>(decoder.PictureWidth()) * decoder.PictureHeight());
    // Copied row by row because a decoded row may be longer in memory than the picture is wide,
    // while the mark is read from tightly packed rows.
    for (int y = 0; y < decoder.PictureHeight(); ++y)
      std::copy_n(picture.Data[0] + static_cast<ptrdiff_t>(y) * picture.Linesize[0], decoder.PictureWidth(),
                  luma.begin() + static_cast<ptrdiff_t>(y) * decoder.PictureWidth());
    mark = MarkOf(luma, decoder.PictureWidth(), decoder.PictureHeight());
  }
  return mark;
}

int ShownMark(const TMemoryVideoRecord::TPictureCopy& picture) {
  return MarkOf(picture.Y, picture.Width, picture.Height);
}

struct TSeekCase {
  int KeySpacing;  // seconds
  bool Paused;
  int64_t Target;  // microseconds
  const char* What;
};

TEST(ExactSeek, ShowsTheDecodersPictureAtTheTarget) {
  // The spacing decides how far the player must decode past a key picture: with 10 s, a target of
  // 7 s lies 175 pictures after the one at 0, while with 1 s it is a key picture itself.
  const TSeekCase cases[] = {
      {1, false, 7000000, "on a picture, between key pictures"},
      {1, true, 3530000, "inside a picture's time, paused"},
      {10, false, 7000000, "far behind the key picture"},
      {10, true, 7000000, "far behind the key picture, paused"},
      {10, false, 15000, "inside the first picture"},
      {10, true, 11500000, "near the end, paused"},
      {10, false, 3530000, "inside a picture's time"},
  };
  for (const TSeekCase& item : cases) {
    SCOPED_TRACE(testing::Message() << item.What << ": key pictures every " << item.KeySpacing << " s, target "
                                    << item.Target << (item.Paused ? ", paused" : ", playing"));
    const std::string clip = MarkedClip(item.KeySpacing);
    const int expected = DecodersMarkAt(clip, item.Target);
    // Guards the reference before it is used: 7000000 * 25 / 1000000 = 175 must be the number
    // found in the clip. Numbers wrap at kPictureMarkLimit, so the computed one is reduced the
    // same way.
    ASSERT_EQ(expected, static_cast<int>(item.Target * kFramesPerSecond / 1000000) % kPictureMarkLimit)
        << "the clip's numbers do not say its pictures' times";
    TMemoryPlayer memory;
    TPlayerRecorder recorder(memory.Player);
    ASSERT_TRUE(memory.Player.Open(clip, 0, item.Paused)) << memory.Player.LastErrorMessage();
    if (item.Paused) {
      ASSERT_TRUE(recorder.WaitFor(psPause));
    } else {
      // Playback has to be past 1 s before the seek. For the target at 15000 the pictures shown
      // earlier would otherwise fall within the half second searched below and could be taken for
      // the result.
      ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 1000000; }));
    }
    // Has to come before the seek, or the first picture presented after it could be missed.
    memory.Record->KeepPresentedPictures();
    memory.Player.Seek(item.Target, 0, true);
    // The starting value of -1 lies far from each paused target, so a snapshot that sets no time
    // fails the comparison below.
    int64_t snapshotTime = -1;
    memory.Player.Snapshot(snapshotTime);
    // The first picture shown near the target after the seek (pictures from before it are a second away).
    TMemoryVideoRecord::TPictureCopy shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const auto& picture : memory.Record->PresentedPictures()) {
            if (std::fabs(picture.Time * 1000000.0 - static_cast<double>(item.Target)) < 500000.0) {
              shown = picture;
              return true;
            }
          }
          return false;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(ShownMark(shown), expected);
    // Together these two bounds say that the target lies within the picture's 40000 microseconds,
    // with 500 allowed for rounding. For 3530000, picture 88 passes (3520000 to 3560000), while
    // picture 87 ends at 3520000 and fails.
    EXPECT_LE(shown.Time * 1000000.0, static_cast<double>(item.Target) + 500.0);
    EXPECT_GT(shown.Time * 1000000.0 + 1000000.0 / kFramesPerSecond, static_cast<double>(item.Target));
    if (item.Paused) {
      // Paused, the picture stays, the position reads its time and the snapshot takes it.
      EXPECT_NEAR(static_cast<double>(snapshotTime), shown.Time * 1000000.0, 1000.0);
      EXPECT_EQ(ShownMark(memory.Record->LastDrawnPicture()), expected);
      EXPECT_TRUE(WaitUntil(
          [&] { return std::llabs(memory.Player.CurrentPosition() - item.Target) < 1000000 / kFramesPerSecond; },
          std::chrono::seconds(5)))
          << "position " << memory.Player.CurrentPosition();
    }
  }
}

TEST(ExactSeek, PastTheLastPictureTheLastOneShowsAndAKeyFramePreviewStopsAtTheKeyPicture) {
  struct TCase {
    int64_t Target;  // -1: the file's duration
    TSeekFlags Flags;
    int Picture;  // the number shown
    const char* What;
  };
  // With key pictures 10 s apart, a preview at 11 s must stay on picture 250 and not go on to 275,
  // which an exact seek would show.
  for (const TCase item : {TCase{-1, 0, kLastPicture, "past the last picture"},
                           TCase{11000000, sfKeyFrame, 10 * kFramesPerSecond, "key picture preview"}}) {
    SCOPED_TRACE(item.What);
    TMemoryPlayer memory;
    TPlayerRecorder recorder(memory.Player);
    ASSERT_TRUE(memory.Player.Open(MarkedClip(10), 0, true)) << memory.Player.LastErrorMessage();
    ASSERT_TRUE(recorder.WaitFor(psPause));
    // The duration is asked for here, once the file is open, which is why the table holds -1 in
    // its place.
    memory.Player.Seek(item.Target < 0 ? memory.Player.FileDuration() : item.Target, item.Flags, true);
    // Polled because the last drawn picture can still be the one from before the seek.
    EXPECT_TRUE(
        WaitUntil([&] { return ShownMark(memory.Record->LastDrawnPicture()) == item.Picture % kPictureMarkLimit; },
                  std::chrono::seconds(20)))
        << "shown " << ShownMark(memory.Record->LastDrawnPicture());
  }
}

// The number in a 24-bit picture file (its grey values).
int MarkInPictureFile(const std::string& path) {
  TFFDecoder decoder;
  Bitmap bitmap;
  // The order matters: each call works on what the one before it left in the decoder, and the
  // first failure gives -1.
  if (!decoder.LoadFile(path) || !decoder.Decode(-1) || !decoder.CopyToBitmap(bitmap)) return -1;
  std::vector<uint8_t> grey(static_cast<size_t>(bitmap.Width()) * bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Each pixel takes three bytes, weighted 1, 2, 1 and divided by 4. A grey pixel keeps its
    // value, and since the outer bytes weigh the same, the order of red and blue makes no
    // difference.
    const uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x)
      grey[static_cast<size_t>(y) * bitmap.Width() + x] =
          static_cast<uint8_t>((row[3 * x] + 2 * row[3 * x + 1] + row[3 * x + 2]) / 4);
  }
  return MarkOf(grey, bitmap.Width(), bitmap.Height());
}

TEST(ExactSeek, TheCommandLinesSnapshotIsThePictureAtTheTimeAndSaysItsTime) {
  struct TCase {
    int KeySpacing;
    const char* Time;
    int64_t Target;
  };
  // Time is the text given to the command and Target the same moment in microseconds; the two must
  // be changed together.
  for (const TCase item : {TCase{10, "1", 1000000}, TCase{10, "2.5", 2500000}, TCase{10, "7.03", 7030000},
                           TCase{1, "3.53", 3530000}, TCase{10, "0", 0}}) {
    SCOPED_TRACE(testing::Message() << "--snapshot " << item.Time << ", key pictures every " << item.KeySpacing
                                    << " s");
    const std::string clip = MarkedClip(item.KeySpacing);
    TScratchFolder folder;
    const std::string png = folder.Path() + "/at.png";
    const TCliResult result = RunCli({"play", clip, "--snapshot", item.Time, png});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // Integer division rounds down to the start of the picture on screen: 7030000 / 40000 = 175,
    // so the command must report 7000000 and not the time asked for.
    const int64_t picture = item.Target / (1000000 / kFramesPerSecond) * (1000000 / kFramesPerSecond);
    EXPECT_NE(result.Out.find("snapshot " + png + " at " + FormatMediaTime(picture)), std::string::npos) << result.Out;
    EXPECT_EQ(MarkInPictureFile(png), DecodersMarkAt(clip, item.Target));
  }
}

}  // namespace
}  // namespace zephrion::test
