// Opening, attaching and closing files, the stream counters, and bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "decode/FFDecoder.h"
#include "decode/MemoryInput.h"
#include "media/FFLoad.h"
#include "media/UnicodeIO.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// The state expected of a new decoder, after CloseFile and after a failed load. Counts are -1
// here, not 0, which keeps "no file" apart from a file without streams of that kind, such as an
// MP3 with its video count of 0.
void ExpectNoFile(const TCustomDecoder& decoder) {
  EXPECT_EQ(decoder.FormatContext(), nullptr);
  EXPECT_EQ(decoder.ForcedFormatName(), "");
  EXPECT_EQ(decoder.FileSize(), -1);
  for (int counter : {decoder.StreamCount(), decoder.ProgramCount(), decoder.AudioStreamCount(),
                      decoder.VideoStreamCount(), decoder.SubtitleStreamCount(), decoder.FirstAudioStreamIndex(),
                      decoder.FirstVideoStreamIndex(), decoder.FirstSubtitleStreamIndex()})
    EXPECT_EQ(counter, -1);
}

// Finds the first stream of a kind straight from the context, as a second source to compare the
// decoder's indexes with. Both give -1 when the file has no such stream.
int IndexOfKind(const AVFormatContext& context, AVMediaType kind) {
  for (unsigned i = 0; i < context.nb_streams; ++i)
    if (context.streams[i]->codecpar->codec_type == kind) return static_cast<int>(i);
  return -1;
}

TEST(CustomDecoder, CountsStreamsByKindAndForgetsThemOnClose) {
  struct TCase {
    TTestClip Clip;
    int Video, Audio, Subtitle;
  };
  const TCase cases[] = {
      {TTestClip::Mp4H264Aac, 1, 1, 0},
      {TTestClip::AudioMp3, 0, 1, 0},
      {TTestClip::MkvSubtitles, 1, 1, 1},
      {TTestClip::StillJpeg, 1, 0, 0},
  };
  // One decoder serves all cases, so a count left over from the file before would show: the clip
  // with subtitles has 1 + 1 + 1 = 3 streams, the still picture after it only 1.
  TCustomDecoder decoder;
  ExpectNoFile(decoder);
  for (const TCase& c : cases) {
    const std::string path = TestMediaPath(c.Clip);
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastErrorMessage();
    // The decoder owns this context, so the reference must not be used after CloseFile below.
    const AVFormatContext& context = *decoder.FormatContext();
    EXPECT_TRUE(decoder.OwnsContext());
    EXPECT_EQ(decoder.StreamCount(), c.Video + c.Audio + c.Subtitle) << path;
    EXPECT_EQ(decoder.ProgramCount(), static_cast<int>(context.nb_programs));
    EXPECT_EQ(decoder.VideoStreamCount(), c.Video) << path;
    EXPECT_EQ(decoder.AudioStreamCount(), c.Audio) << path;
    EXPECT_EQ(decoder.SubtitleStreamCount(), c.Subtitle) << path;
    EXPECT_EQ(decoder.FirstVideoStreamIndex(), IndexOfKind(context, AVMEDIA_TYPE_VIDEO)) << path;
    EXPECT_EQ(decoder.FirstAudioStreamIndex(), IndexOfKind(context, AVMEDIA_TYPE_AUDIO)) << path;
    EXPECT_EQ(decoder.FirstSubtitleStreamIndex(), IndexOfKind(context, AVMEDIA_TYPE_SUBTITLE)) << path;
    EXPECT_EQ(decoder.FileSize(), FileSizeOf(path));
    EXPECT_EQ(decoder.GetFileName(), path);
    decoder.CloseFile();
    ExpectNoFile(decoder);
  }
}

// Each case unloads one library, so it runs in a child process of its own.
TEST(CustomDecoderDeathTest, RefusesToWorkWithoutItsLibraries) {
  struct TCase {
    TLibrary Library;
    const char* Message;
  };
  const TCase cases[] = {{TLibrary::AvCodec, "LibAVCodec not loaded\\."},
                         {TLibrary::AvFormat, "LibAVFormat not loaded\\."},
                         {TLibrary::AvUtil, "LibAVUtil not loaded\\."},
                         {TLibrary::SwScale, "LibSwScale not loaded\\."}};
  const std::string path = TestMediaPath(TTestClip::AudioWav);
  for (const TCase& c : cases) {
    // The child leaves with code 0 only when the load throws; a load that returns ends in code 1.
    // The brackets and the anchors make the pattern cover all of standard error, so further output
    // fails the test too.
    EXPECT_EXIT(
        {
          UnloadLib(c.Library);
          try {
            TCustomDecoder().LoadFile(path);
          } catch (const std::runtime_error& error) {
            std::fprintf(stderr, "[%s]", error.what());
            // _Exit skips exit handlers and the destructors of static objects, which could
            // otherwise call into the library that was just unloaded.
            std::_Exit(0);
          }
          std::_Exit(1);
        },
        testing::ExitedWithCode(0), std::string("^\\[") + c.Message + "\\]$");
  }
}

TEST(CustomDecoder, ForcedFormatIsKeptOrRefused) {
  TCustomDecoder decoder;
  const std::string path = TestMediaPath(TTestClip::TsMpeg2Mp2);
  ASSERT_TRUE(decoder.LoadFile(path, "mpegts")) << decoder.LastErrorMessage();
  EXPECT_EQ(decoder.ForcedFormatName(), "mpegts");

  // Emptying the log first makes WasLoggedBy answer for the next load alone. The decoder still
  // holds the file opened above, and the refused load must leave it without that one as well.
  ClearLog();
  EXPECT_FALSE(decoder.LoadFile(path, "no-such-format"));
  EXPECT_EQ(decoder.LastErrorMessage(), "Unknown input format: no-such-format");
  EXPECT_FALSE(WasLoggedBy(&decoder)) << "the refusal is not logged";
  ExpectNoFile(decoder);

  // A format that does not fit the data: the open fails like any other.
  EXPECT_FALSE(decoder.LoadFile(path, "wav"));
  // rfind from position 0 can match only at the very start, so the result 0 means that the message
  // begins with the file's name.
  EXPECT_EQ(decoder.LastErrorMessage().rfind(path + ": ", 0), 0u) << decoder.LastErrorMessage();
  ExpectNoFile(decoder);
}

// Names with characters that are special elsewhere open as the files they name.
TEST(CustomDecoder, OpensNamesWithColonsAndNonAsciiCharacters) {
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  // In FFmpeg's URLs a colon ends the protocol name, so a plain file name with colons is worth a
  // check. The second name tests that its UTF-8 bytes reach the file system unchanged.
  for (const std::string& name : {std::string("Screencast 10:30:00.mp4"), std::string("Видео ü 東京.mp4")}) {
    const std::string path = CopyFile(source, ScratchDir() + name);
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << name << ": " << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.GetFileName(), path);
    EXPECT_EQ(decoder.GetFileInfoText().rfind("File Name: " + path + "\r\n", 0), 0u);
    EXPECT_EQ(decoder.FileSize(), FileSizeOf(path));
    EXPECT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
  }
}

// Writes a file into the scratch folder, replacing one of the same name, and returns its path. The
// stream is closed on return, so the bytes are on file before a caller opens it.
std::string WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream file(ScratchDir() + name, std::ios::binary | std::ios::trunc);
  file << bytes;
  return ScratchDir() + name;
}

std::string GarbageBytes(size_t count) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated. The C++
  // standard fixes this generator's sequence.
  std::mt19937 random(7);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Every file that cannot be opened fails with its name and the reason, reported at the error level.
TEST(CustomDecoder, UnreadableFilesFailWithTheirNameAndReason) {
  struct TCase {
    const char* What;
    std::string Path;
    std::string Reason;  // empty: any reason
  };
  std::vector<TCase> cases = {
      {"missing file", ScratchDir() + "missing.mp4", "No such file or directory"},
      {"empty file", WriteBytes("empty.mp4", ""), ""},
      {"garbage", WriteBytes("garbage.avi", GarbageBytes(64 * 1024)), ""},
      {"folder", ScratchDir(), ""},
  };
  std::error_code ignored;
  // Root can read a file whatever its permission bits say, so this case would open there and is
  // left out.
  if (geteuid() != 0) {
    // The permissions are taken from a copy, which leaves the shared test clip readable for other
    // tests.
    const std::string locked = CopyFile(TestMediaPath(TTestClip::AudioWav), ScratchDir() + "locked.wav");
    std::filesystem::permissions(locked, std::filesystem::perms::none, ignored);
    cases.push_back({"file without read permission", locked, ""});
  }
  for (const TCase& c : cases) {
    TFFDecoder decoder;
    // The log knows decoders by address, and the decoder of this round may sit where the last one
    // did. Without clearing, a line of the earlier case could pass for one of this case.
    ClearLog();
    EXPECT_FALSE(decoder.LoadFile(c.Path)) << c.What;
    const std::string& message = decoder.LastErrorMessage();
    ASSERT_EQ(message.rfind(c.Path + ": ", 0), 0u) << c.What << ": " << message;
    // The 2 is the length of ": ", so some text has to follow it: after a path of 10 characters
    // the message needs at least 13.
    EXPECT_GT(message.size(), c.Path.size() + 2) << c.What;
    if (!c.Reason.empty()) {
      EXPECT_EQ(message, c.Path + ": " + c.Reason) << c.What;
    }
    // Any other failure must have been logged by this decoder with exactly the text
    // LastErrorMessage gives; for this one message the log is not checked.
    if (message.find("could not find codec parameters") == std::string::npos) {
      EXPECT_TRUE(WasLogged(&decoder, llError, message)) << c.What;
    }
    ExpectNoFile(decoder);
  }
}

// Cut files either fail to open or open and decode to their (early) end.
TEST(CustomDecoder, TruncatedFilesFailOrEndEarly) {
  for (TTestClip clip :
       {TTestClip::Mp4H264Aac, TTestClip::TsMpeg2Mp2, TTestClip::AviMpeg4Mp3, TTestClip::MkvH264Vorbis}) {
    const std::string source = TestMediaPath(clip);
    for (int percent : {10, 50, 90}) {
      // Multiplying before dividing keeps the integer arithmetic exact enough: 50 percent of 1001
      // bytes is 50050 / 100 = 500. The percentage in the name keeps the three cuts of a clip
      // apart.
      const std::string cut = CopyFile(
          source, ScratchDir() + std::to_string(percent) + "-" + std::filesystem::path(source).filename().string(),
          FileSizeOf(source) * percent / 100);
      TFFDecoder decoder;
      if (!decoder.LoadFile(cut)) {
        EXPECT_EQ(decoder.LastErrorMessage().rfind(cut + ": ", 0), 0u) << decoder.LastErrorMessage();
        continue;
      }
      EXPECT_NE(decoder.GetFileInfoText(), "");
      int pictures = 0;
      while (decoder.Decode(-1)) ++pictures;
      EXPECT_LE(pictures, 50) << cut;
      // Decode also returns false on an error, so the loop's end proves nothing by itself. A file
      // with video has to have reached its end; one whose cut left no video stream is let through.
      EXPECT_TRUE(decoder.EndOfStream() || decoder.VideoStreamCount() == 0) << cut;
    }
  }
}

// Bytes in memory open like a file; the input stays the caller's after the decoder closes.
TEST(CustomDecoder, LoadsFromInputTheCallerOwns) {
  std::ifstream file(TestMediaPath(TTestClip::Mp4H264Aac), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The input is given a pointer into bytes, which is declared first and so outlives it.
  TMemoryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  {
    TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(input.Context(), "memory.mp4")) << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.FileSize(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(decoder.GetFileName(), "memory.mp4");
    EXPECT_TRUE(decoder.Decode(-1)) << decoder.LastErrorMessage();
    EXPECT_EQ(decoder.PictureWidth(), 320);
  }
  // The block above has destroyed the decoder, so these calls work only if it left the context
  // open. The seek is needed because loading and decoding moved the read position.
  EXPECT_EQ(av::avio_seek(input.Context(), 0, SEEK_SET), 0);
  uint8_t head[8];
  EXPECT_EQ(av::avio_read(input.Context(), head, sizeof head), 8);
  // An MP4 file starts with a box: four bytes of size, then four of type, hence the offset of 4.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 4, 4), "ftyp");

  const std::string garbage = GarbageBytes(4096);
  TMemoryInput noise(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size());
  TFFDecoder decoder;
  EXPECT_FALSE(decoder.LoadFile(noise.Context(), "noise"));
  EXPECT_EQ(decoder.LastErrorMessage().rfind("noise: ", 0), 0u) << decoder.LastErrorMessage();
}

// A context opened elsewhere is described but never closed by the decoder.
TEST(CustomDecoder, AttachedContextStaysItsOwners) {
  AVFormatContext* opened = nullptr;
  ASSERT_EQ(OpenInputFormat(&opened, TestMediaPath(TTestClip::AviMpeg4Mp3), nullptr, nullptr), 0);
  // The owner takes the context at once, so it is closed even when a later ASSERT leaves the test
  // early. It is declared before the decoder and so destroyed after it.
  const TFormatInputPtr owner(opened);
  ASSERT_GE(av::avformat_find_stream_info(opened, nullptr), 0);

  TCustomDecoder decoder;
  decoder.SetFormatContext(opened);
  EXPECT_FALSE(decoder.OwnsContext());
  EXPECT_EQ(decoder.FormatContext(), opened);
  EXPECT_EQ(decoder.StreamCount(), 2);
  EXPECT_EQ(decoder.VideoStreamCount(), 1);
  decoder.SetFormatContext(opened);  // the same context again changes nothing
  EXPECT_EQ(decoder.StreamCount(), 2);
  EXPECT_NE(decoder.GetFileInfoText().find("Format Name: avi\r\n"), std::string::npos);
  decoder.CloseFile();
  ExpectNoFile(decoder);

  const TPacketPtr packet(av::av_packet_alloc());
  // Reading a packet after CloseFile shows that the decoder let go of the context without closing
  // it.
  EXPECT_EQ(av::av_read_frame(opened, packet.get()), 0) << "the owner can still read its context";
}

}  // namespace
}  // namespace zephrion::test
