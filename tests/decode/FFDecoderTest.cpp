// Picture decoding: stream choice, the frame state, end of stream, stills, bitmaps and their colours.
#include <gtest/gtest.h>

#include <cstdlib>

#include "decode/FFDecoder.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Passing -1 leaves the choice of stream to the decoder, which has to take the main stream, here
// the first video stream. All the clips share one picture size, so a single set of expectations
// covers containers with and without audio or subtitles, and the stills too.
TEST(FFDecoder, FirstPictureOfEveryVideoClip) {
  for (TTestClip clip : {TTestClip::AviMpeg4Mp3, TTestClip::Mp4H264Aac, TTestClip::TsMpeg2Mp2, TTestClip::AsfWmv2Wma,
                         TTestClip::MovH264Aac, TTestClip::MkvH264Vorbis, TTestClip::MkvSubtitles, TTestClip::StillPng,
                         TTestClip::StillJpeg}) {
    const std::string path = TestMediaPath(clip);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.MainStreamIndex(), decoder.FirstVideoStreamIndex());
    ASSERT_TRUE(decoder.Decode(-1)) << path << ": " << decoder.LastErrorMessage();
    EXPECT_TRUE(decoder.PictureReady());
    EXPECT_EQ(decoder.CurrentVideoStream(), decoder.FirstVideoStreamIndex());
    EXPECT_EQ(decoder.PictureWidth(), 320) << path;
    EXPECT_EQ(decoder.PictureHeight(), 240) << path;
    EXPECT_TRUE(decoder.KeyFrame()) << path;
    EXPECT_EQ(decoder.PictureType(), AV_PICTURE_TYPE_I) << path;
    EXPECT_EQ(decoder.FramePTS(), 0) << path << ": times count from the stream's start";
    EXPECT_EQ(decoder.PacketStreamIndex(), decoder.CurrentVideoStream()) << path;
    EXPECT_NE(decoder.PacketDTS(), AV_NOPTS_VALUE) << path;
    EXPECT_GE(decoder.BytePosition(), 0) << path;
    // Only one picture has been stored so far, so there is nothing to hand on to the Last fields
    // yet.
    EXPECT_EQ(decoder.LastFramePTS(), AV_NOPTS_VALUE) << path;
    EXPECT_NE(decoder.OpenVideoCodec(), nullptr);
  }
}

// Each picture hands its time and position on to the Last fields; the end of the file is sticky and the
// pictures the codec still holds then are not drained.
TEST(FFDecoder, SuccessivePicturesUntilTheStickyEnd) {
  // The clip lasts 2 seconds at 25 frames per second, so it holds 50 pictures, 40000 microseconds
  // apart.
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::Mp4H264Aac))) << decoder.LastErrorMessage();
  int pictures = 0;
  int64_t previousTime = AV_NOPTS_VALUE;
  int64_t previousPosition = -1;
  while (decoder.Decode(-1)) {
    // The first picture has no predecessor. From the second on, the Last fields must equal what
    // the getters returned one call earlier, which is why both values are saved at the end of each
    // pass.
    if (pictures > 0) {
      EXPECT_EQ(decoder.LastFramePTS(), previousTime);
      EXPECT_EQ(decoder.FramePTS(), previousTime + 40000) << "picture " << pictures;
      EXPECT_EQ(decoder.LastBytePosition(), previousPosition);
      EXPECT_GE(decoder.BytePosition(), previousPosition);
    }
    previousTime = decoder.FramePTS();
    previousPosition = decoder.BytePosition();
    ++pictures;
    // Stops the loop if the decoder never reports the end; an EXPECT would let it run on forever.
    ASSERT_LE(pictures, 50);
  }
  EXPECT_GT(pictures, 40);
  EXPECT_LT(pictures, 50) << "B-frame reordering keeps the last pictures inside the codec";
  EXPECT_TRUE(decoder.EndOfStream());
  EXPECT_EQ(decoder.LastErrorMessage(), "stream eof reached.");

  // The end must hold for repeated calls, not just the one that met it. The log is cleared before
  // each call, so the second one has to write its own message.
  for (int call = 0; call < 2; ++call) {
    ClearLog();
    EXPECT_FALSE(decoder.Decode(-1));
    EXPECT_TRUE(WasLogged(&decoder, llInfo, "stream eof reached."));
    EXPECT_EQ(decoder.FramePTS(), previousTime) << "the stored picture stays";
    EXPECT_TRUE(decoder.PictureReady());
  }

  // Closing forgets everything about the file, the end included.
  decoder.CloseFile();
  // After closing, times are AV_NOPTS_VALUE and indexes, sizes and positions are -1. Zero would
  // not do as the empty value, since it is a valid time, stream index and file position.
  EXPECT_FALSE(decoder.EndOfStream());
  EXPECT_FALSE(decoder.PictureReady());
  EXPECT_EQ(decoder.FramePTS(), AV_NOPTS_VALUE);
  EXPECT_EQ(decoder.LastFramePTS(), AV_NOPTS_VALUE);
  EXPECT_EQ(decoder.PacketDTS(), AV_NOPTS_VALUE);
  EXPECT_EQ(decoder.PacketStreamIndex(), -1);
  EXPECT_EQ(decoder.BytePosition(), -1);
  EXPECT_EQ(decoder.LastBytePosition(), -1);
  EXPECT_EQ(decoder.PictureWidth(), -1);
  EXPECT_EQ(decoder.PictureFormat(), -1);
  EXPECT_EQ(decoder.CurrentVideoStream(), -1);
  EXPECT_EQ(decoder.MainStreamIndex(), -1);
  EXPECT_EQ(decoder.OpenVideoCodec(), nullptr);
  // Loading the same file again shows that the end reached before does not carry over: a leftover
  // flag would make this first Decode fail.
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::Mp4H264Aac)));
  EXPECT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
}

// Each case pairs a bad stream index with the exact message it must give. Both depend on the
// opened file, so they are functions called after loading; lambdas without captures convert to
// these plain function pointers. The stream count itself serves as the invalid index: with two
// streams, 0 and 1 exist and 2 is the first one past the end.
TEST(FFDecoder, RefusesWhatCannotBeDecoded) {
  struct TCase {
    TTestClip Clip;
    int (*Index)(const TFFDecoder&);
    std::string (*Message)(const TFFDecoder&);
  };
  const TCase cases[] = {
      {TTestClip::AudioMp3, [](const TFFDecoder&) { return -1; },
       [](const TFFDecoder&) { return std::string("no video stream."); }},
      {TTestClip::Mp4H264Aac, [](const TFFDecoder& d) { return d.StreamCount(); },
       [](const TFFDecoder& d) { return "stream index #" + std::to_string(d.StreamCount()) + " is invalid."; }},
      {TTestClip::MkvSubtitles, [](const TFFDecoder& d) { return d.FirstSubtitleStreamIndex(); },
       [](const TFFDecoder& d) {
         return "stream #" + std::to_string(d.FirstSubtitleStreamIndex()) + " is not video stream.";
       }},
  };
  for (const TCase& c : cases) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(TestMediaPath(c.Clip))) << decoder.LastErrorMessage();
    const std::string message = c.Message(decoder);
    ClearLog();
    EXPECT_FALSE(decoder.Decode(c.Index(decoder)));
    EXPECT_EQ(decoder.LastErrorMessage(), message);
    EXPECT_TRUE(WasLogged(&decoder, llError, message));
    // Choosing a stream directly is refused for the same indexes that Decode refuses, with -1
    // instead of false.
    EXPECT_EQ(decoder.SelectVideoStream(c.Index(decoder)), -1);
    EXPECT_FALSE(decoder.PictureReady());
  }
  // With no file loaded the message is only a warning, while a bad stream in a loaded file is
  // logged as an error.
  TFFDecoder empty;
  ClearLog();
  EXPECT_FALSE(empty.Decode(-1));
  EXPECT_EQ(empty.SelectVideoStream(0), -1);
  EXPECT_TRUE(WasLogged(&empty, llWarning, "file not loaded."));
}

// The second decoder borrows the first one's context. It may not read from it, because that would
// move the owner's read position, so Decode throws instead of returning false.
TEST(FFDecoder, AttachedContextIsNeverRead) {
  TFFDecoder owner;
  ASSERT_TRUE(owner.LoadFile(TestMediaPath(TTestClip::Mp4H264Aac))) << owner.LastErrorMessage();
  TFFDecoder decoder;
  decoder.SetFormatContext(owner.FormatContext());
  ClearLog();
  // EXPECT_THROW checks only the type of the exception, so the inner handler compares the text and
  // throws it again for the outer check.
  EXPECT_THROW(
      {
        try {
          decoder.Decode(-1);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "file cannot be seeked, handle is readonly.");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_TRUE(WasLogged(&decoder, llWarning, "file cannot be seeked, handle is readonly."));
  // Closing must let go of the borrowed context without freeing it; the owner's Decode on the next
  // line would otherwise work on released memory.
  decoder.CloseFile();
  EXPECT_TRUE(owner.Decode(-1)) << owner.LastErrorMessage();
}

// A still-picture sequence keeps its first picture; a piped still ends after it.
TEST(FFDecoder, StillSequenceKeepsItsFirstPicture) {
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::StillJpeg), "image2")) << decoder.LastErrorMessage();
  ASSERT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
  // The address of the pixel data is kept, not a copy of the pixels: an unchanged address in later
  // calls shows that the stored picture was not replaced by another one.
  const uint8_t* pixels = decoder.Picture().Data[0];
  const int64_t position = decoder.BytePosition();
  for (int call = 0; call < 3; ++call) {
    ASSERT_TRUE(decoder.Decode(-1));
    EXPECT_EQ(decoder.Picture().Data[0], pixels);
    EXPECT_EQ(decoder.FramePTS(), 0);
    EXPECT_EQ(decoder.LastFramePTS(), AV_NOPTS_VALUE) << "no second picture was stored";
    EXPECT_EQ(decoder.BytePosition(), position);
  }

  // The same decoder loads the second file without being closed first, so nothing of the endless
  // still may remain, or the second Decode would succeed.
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::StillPng), "png_pipe")) << decoder.LastErrorMessage();
  ASSERT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
  EXPECT_FALSE(decoder.Decode(-1));
  EXPECT_EQ(decoder.LastErrorMessage(), "stream eof reached.");
}

// Huge start times and start times the muxer had to move still give pictures timed from the stream start.
TEST(FFDecoder, PictureTimesCountFromTheStreamStart) {
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  // The first offset fits in 64 bits, whose limit is about 9.22e18, but multiplying it by just 10
  // would overflow. Converting such times before subtracting the stream's start can therefore go
  // wrong.
  for (int64_t offset : {int64_t{1'000'000'000'000'000'000}, int64_t{-1'000'000'000'000}}) {
    const std::string path =
        RemuxVideoWithOffset(source, ScratchDir() + "offset" + std::to_string(offset) + ".mkv", offset);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastErrorMessage();
    EXPECT_NE(decoder.GetFileInfoText(), "");
    for (int picture = 0; picture < 3; ++picture) {
      ASSERT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
      // The three pictures must come at 0, 40000 and 80000 microseconds, whatever the offset.
      EXPECT_EQ(decoder.FramePTS(), picture * 40000) << path;
    }
  }
}

// A raw stream carries no times: the pictures come without one.
TEST(FFDecoder, PicturesWithoutTimeStampsHaveNone) {
  TClipSpec spec;
  spec.FileName = "decode_raw.h264";
  spec.VideoCodec = "libx264";
  spec.Seconds = 0.4;
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(GenerateClip(spec))) << decoder.LastErrorMessage();
  int pictures = 0;
  while (decoder.Decode(-1)) {
    EXPECT_EQ(decoder.FramePTS(), AV_NOPTS_VALUE);
    EXPECT_EQ(decoder.LastFramePTS(), AV_NOPTS_VALUE);
    ++pictures;
  }
  // Without this check the test would pass on a file that gives no pictures, as the loop body
  // would never run.
  EXPECT_GT(pictures, 0);
}

TEST(FFDecoder, CopyToBitmapNeedsADecodedPicture) {
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::Mp4H264Aac))) << decoder.LastErrorMessage();
  // A small bitmap with one marked byte stands for the caller's own picture. A refused copy must
  // leave its size and its pixels alone, so both are checked afterwards.
  Bitmap bitmap(4, 2, 24);
  bitmap.ScanLine(1)[5] = 0x5a;
  ClearLog();
  EXPECT_FALSE(decoder.CopyToBitmap(bitmap));
  EXPECT_EQ(decoder.LastErrorMessage(), "picture not ready, please decode first");
  EXPECT_TRUE(WasLogged(&decoder, llError, "picture not ready, please decode first"));
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.ScanLine(1)[5], 0x5a);
}

// The thumbnail shows the test pattern's colour bars in their places (bytes B, G, R).
TEST(FFDecoder, ThumbnailHasTheTestPatternColours) {
  struct TBar {
    int X;
    uint8_t Red, Green, Blue;
  };
  // testsrc2's six bars, sampled in their middle below the moving parts.
  const TBar bars[] = {{26, 255, 0, 0},  {80, 0, 255, 0},    {133, 255, 255, 0},
                       {186, 0, 0, 255}, {240, 255, 0, 255}, {293, 0, 255, 255}};
  for (TTestClip clip : {TTestClip::Mp4H264Aac, TTestClip::AsfWmv2Wma, TTestClip::StillPng}) {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(TestMediaPath(clip))) << decoder.LastErrorMessage();
    ASSERT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
    Bitmap bitmap;
    ASSERT_TRUE(decoder.CopyToBitmap(bitmap)) << decoder.LastErrorMessage();
    ASSERT_EQ(bitmap.Width(), 320);
    ASSERT_EQ(bitmap.Height(), 240);
    ASSERT_EQ(bitmap.BitsPerPixel(), 24);
    for (const TBar& bar : bars) {
      // Three bytes per pixel, which the check for 24 bits above guarantees: the bar at x=80
      // starts at byte 240 of the row.
      const uint8_t* pixel = bitmap.ScanLine(225) + bar.X * 3;
      // The wide tolerance allows for lossy compression and the conversion from YUV, yet still
      // tells 0 from 255.
      EXPECT_NEAR(pixel[2], bar.Red, 40) << TestMediaPath(clip) << " x=" << bar.X;
      EXPECT_NEAR(pixel[1], bar.Green, 40) << TestMediaPath(clip) << " x=" << bar.X;
      EXPECT_NEAR(pixel[0], bar.Blue, 40) << TestMediaPath(clip) << " x=" << bar.X;
    }
  }
}

// The audio file has no video stream and falls back to its audio; the transport stream has both,
// and video wins.
TEST(FFDecoder, MainStreamIsTheFirstVideoElseTheFirstAudio) {
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::AudioMp3))) << decoder.LastErrorMessage();
  EXPECT_EQ(decoder.MainStreamIndex(), decoder.FirstAudioStreamIndex());
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::TsMpeg2Mp2))) << decoder.LastErrorMessage();
  const int video = decoder.FirstVideoStreamIndex();
  EXPECT_EQ(decoder.MainStreamIndex(), video);
  EXPECT_EQ(decoder.MainStreamStartTime(), decoder.FormatContext()->streams[video]->start_time);
  // A start above zero gives the comparison before it some weight: a decoder that merely returned
  // 0 would fail here.
  EXPECT_GT(decoder.MainStreamStartTime(), 0);
}

}  // namespace
}  // namespace zephrion::test
