// Subtitle re-encoding: the DVB picture and clear pages with their display offsets, text subtitles once,
// and subtitles without a time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/SubtitleEncoder.h"
#include "media/FFLoad.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Feeds subtitles to TSubtitleEncoder::Encode and judges it by the packets that reach the write
// callback. OpenSubtitleEncoder supplies an opened FFmpeg encoder, or null when the encoder is
// absent or refuses to open, so the tests assert on it before use. Bitmap subtitles come from
// TBitmapSubtitle, while the text test builds its ASS rectangle on the stack. The write callback
// notes pts and size, or just counts, and the tests compare these after Encode has returned.
TCodecContextPtr OpenSubtitleEncoder(AVCodecID id) {
  const AVCodec* codec = av::avcodec_find_encoder(id);
  if (codec == nullptr) return nullptr;
  TCodecContextPtr context(av::avcodec_alloc_context3(codec));
  context->time_base = {1, 1000};
  context->width = 720;
  context->height = 576;
  if (codec->id != AV_CODEC_ID_DVB_SUBTITLE) {
    // Text encoders read the styles of the ASS header.
    static const char kHeader[] =
        "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n"
        "Style: Default,Arial,16\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n";
    // The context takes over this buffer and avcodec_free_context releases it with av_freep, so it
    // must come from av_malloc and cannot be the static array itself.
    context->subtitle_header = static_cast<uint8_t*>(av::av_malloc(sizeof kHeader));
    std::memcpy(context->subtitle_header, kHeader, sizeof kHeader);
    // The terminating zero is copied but not counted, so the header can also be read as a C
    // string.
    context->subtitle_header_size = sizeof kHeader - 1;
  }
  // Taken after the sizes and the header are set, because avcodec_open2 reads them, and held until
  // the function returns.
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  if (av::avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

// Values copied out of a packet, so that nothing refers to the packet once the callback has
// returned.
struct TWritten {
  int64_t Pts;
  int Size;
};

// A subtitle with one small bitmap rectangle, shown from StartMs to EndMs.
struct TBitmapSubtitle {
  // Rect, Rects and Subtitle point into this same object, so it must stay where it was built: a
  // copy would still point at the source's pixels and rectangle.
  TBitmapSubtitle(uint32_t startMs, uint32_t endMs) {
    // Every pixel has palette index 1, opaque white; 16 x 4 pixels at one byte each make 64 bytes,
    // with no padding between rows.
    Pixels.assign(16 * 4, 1);
    Palette = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    Rect.type = SUBTITLE_BITMAP;
    Rect.x = 10;
    Rect.y = 500;
    Rect.w = 16;
    Rect.h = 4;
    Rect.nb_colors = 4;
    Rect.data[0] = Pixels.data();
    Rect.linesize[0] = 16;
    Rect.data[1] = reinterpret_cast<uint8_t*>(Palette.data());
    // Four palette entries of four bytes each.
    Rect.linesize[1] = 16;
    Rects[0] = &Rect;
    Subtitle.num_rects = 1;
    Subtitle.rects = Rects;
    Subtitle.start_display_time = startMs;
    Subtitle.end_display_time = endMs;
  }
  std::vector<uint8_t> Pixels;
  std::vector<uint32_t> Palette;
  AVSubtitleRect Rect{};
  AVSubtitleRect* Rects[1] = {};
  AVSubtitle Subtitle{};
};

TEST(SubtitleEncoderTest, DvbSubtitleGivesAPictureAndAClearPageAtItsEnd) {
  TCodecContextPtr encoder = OpenSubtitleEncoder(AV_CODEC_ID_DVB_SUBTITLE);
  ASSERT_TRUE(encoder);
  struct TCase {
    uint32_t StartMs;
    uint32_t EndMs;
    int64_t PacketPts;  // 90 kHz
    std::vector<int64_t> Expected;
  };
  // Times are milliseconds, and one millisecond is 90 ticks. Case one ends at 2000 * 90 = 180000.
  // In case two the picture goes to 90000 + 500 * 90 = 135000, and the clear page comes 1000 ms
  // later, at 135000 + 90000 = 225000.
  const TCase cases[] = {
      {0, 2000, 0, {0, 180000}},
      // The start offset moves the subtitle's time; the clear page follows after the shown time.
      {500, 1500, 90000, {135000, 225000}},
  };
  TSubtitleEncoder subtitles;
  for (const TCase& c : cases) {
    // Built anew for each case because Encode changes the subtitle it is given, as the last check
    // shows.
    TBitmapSubtitle subtitle(c.StartMs, c.EndMs);
    std::vector<TWritten> written;
    subtitles.Encode(encoder.get(), AVRational{1, 90000}, 3, subtitle.Subtitle, c.PacketPts, AVRational{1, 90000},
                     false, nullptr, [&](AVPacket* packet) {
                       EXPECT_EQ(packet->stream_index, 3);
                       written.push_back({packet->pts, packet->size});
                     });
    // Stops the test here if a packet is lacking, since the lines below index both entries.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].Pts, c.Expected[0]);
    EXPECT_EQ(written[1].Pts, c.Expected[1]);
    EXPECT_GT(written[0].Size, written[1].Size);  // the clear page has no picture
    // The caller's rectangle count has to survive the clear page. The start offset does not: it
    // has gone into the pts and is left at 0, which the second case proves, having begun at 500.
    EXPECT_EQ(subtitle.Subtitle.num_rects, 1u);
    EXPECT_EQ(subtitle.Subtitle.start_display_time, 0u);
  }
}

TEST(SubtitleEncoderTest, TextSubtitleIsEncodedOnce) {
  TCodecContextPtr encoder = OpenSubtitleEncoder(AV_CODEC_ID_SUBRIP);
  ASSERT_TRUE(encoder);
  // An ASS event without times; the timing comes from the pts and the display times. The array is
  // writable because rect.ass is a plain char pointer.
  char text[] = "0,0,Default,,0,0,0,,Hello";
  AVSubtitleRect rect{};
  rect.type = SUBTITLE_ASS;
  rect.ass = text;
  AVSubtitleRect* rects[] = {&rect};
  AVSubtitle subtitle{};
  subtitle.num_rects = 1;
  subtitle.rects = rects;
  subtitle.end_display_time = 1000;
  std::vector<TWritten> written;
  TSubtitleEncoder subtitles;
  // Packet and stream both count in milliseconds, so the pts of 2000 must come out unchanged.
  subtitles.Encode(encoder.get(), AVRational{1, 1000}, 0, subtitle, 2000, AVRational{1, 1000}, false, nullptr,
                   [&](AVPacket* packet) {
                     written.push_back({packet->pts, packet->size});
                   });
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].Pts, 2000);
  EXPECT_GT(written[0].Size, 0);
}

TEST(SubtitleEncoderTest, SubtitleWithoutATimeIsSkippedOrFailsTheRun) {
  TCodecContextPtr encoder = OpenSubtitleEncoder(AV_CODEC_ID_DVB_SUBTITLE);
  ASSERT_TRUE(encoder);
  TBitmapSubtitle subtitle(0, 1000);
  int written = 0;
  // One counter serves both calls below, so the final zero covers the skipped subtitle as well as
  // the failed one.
  const auto write = [&](AVPacket*) { ++written; };
  TSubtitleEncoder subtitles;
  TLogCapture::Clear();
  // With the flag before the null argument false, a missing pts is logged and Encode returns; with
  // true, as in the next call, the same text is raised as an error.
  subtitles.Encode(encoder.get(), AVRational{1, 90000}, 0, subtitle.Subtitle, AV_NOPTS_VALUE, AVRational{1, 90000},
                   false, nullptr, write);
  EXPECT_TRUE(TLogCapture::Contains("Subtitle packets must have a pts"));
  EXPECT_EQ(RaisedMessage([&] {
              subtitles.Encode(encoder.get(), AVRational{1, 90000}, 0, subtitle.Subtitle, AV_NOPTS_VALUE,
                               AVRational{1, 90000}, true, nullptr, write);
            }),
            "Subtitle packets must have a pts");
  EXPECT_EQ(written, 0);
}

}  // namespace
}  // namespace zephrion::test
