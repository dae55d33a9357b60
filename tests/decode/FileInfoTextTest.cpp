// The decoder's text report: the layout the file list parses, metadata blocks, programs and rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <ostream>

#include "decode/FFDecoder.h"
#include "decode/FileInfoText.h"
#include "media/DisplayText.h"
#include "tests/decode/DecodeTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// The text after Label up to the next of Ends, trimmed, as the file list reads it.
std::string FieldAfter(const std::string& report, const std::string& label, const char* ends = ",\r\n") {
  // A missing label gives an empty text. The clip table relies on this: audio files have an empty
  // video codec, which matches a report without "Video:".
  const size_t at = report.find(label);
  if (at == std::string::npos) return {};
  const size_t begin = at + label.size();
  // If none of the end characters follows, find_first_of returns npos and the count becomes huge;
  // substr then cuts it at the end of the report.
  std::string field = report.substr(begin, report.find_first_of(ends, begin) - begin);
  // For a field of blanks only, find_first_not_of returns npos and the whole text is erased. The
  // next line then sees npos + 1, which is 0, and erases nothing more.
  field.erase(0, field.find_first_not_of(' '));
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

// Items of a text split at commas and blanks, as the file list splits the ": Video: " line.
std::vector<std::string> CommaItems(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  // The added comma closes the last item, which would otherwise be lost. "h264, yuv420p, 320x240"
  // gives three items.
  for (char c : text + ",") {
    if (c == ',' || c == ' ') {
      // A comma followed by a blank ends an item twice; the second time it is empty and must not
      // be counted, or the positions of later items would shift.
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

// Returns the first line that begins with the given text, or an empty string, so callers can also
// use it to check that a line is absent. Searching backwards from position 0 can match only at the
// very start of a line.
std::string LineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) return line;
  return {};
}

// The cases cover three forms: whole numbers without decimals, whole thousands shortened with "k",
// and two decimals for the rest. So 1200 and 12800 are written out, since neither is a multiple of
// 1000, and 24000/1001, about 23.976, is rounded to 23.98.
TEST(RateText, PicksTheFormByTheHundredths) {
  struct TCase {
    double Value;
    const char* Label;
    const char* Text;
  };
  const TCase cases[] = {
      {25, "fps", ", 25 fps"},       {30000.0 / 1001, "fps", ", 29.97 fps"},
      {12.5, "fps", ", 12.50 fps"},  {90000, "tbn", ", 90k tbn"},
      {1000, "tbn", ", 1k tbn"},     {1200, "tbn", ", 1200 tbn"},
      {12800, "tbn", ", 12800 tbn"}, {24000.0 / 1001, "tbr", ", 23.98 tbr"},
      {0.5, "tbc", ", 0.50 tbc"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RateText(c.Value, c.Label), c.Text) << c.Value;
}

// What the report of one generated clip must say. FormatName is the demuxer's full name, which may
// itself be a list with commas.
struct TClipReport {
  TTestClip Clip;
  const char* FormatName;
  const char* VideoCodec;  // empty: no video stream
  const char* AudioCodec;
};

// Lets the test framework print a parameter as readable names; without it a failure would show the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TClipReport& clip) {
  return out << clip.FormatName << " " << clip.VideoCodec << " " << clip.AudioCodec;
}

class ReportOfClip : public testing::TestWithParam<TClipReport> {};

// Line order and labels, the fields the file list takes out of the report, one line per stream.
TEST_P(ReportOfClip, KeepsTheLayoutTheFileListParses) {
  const TClipReport& expected = GetParam();
  const std::string path = TestMediaPath(expected.Clip);
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastErrorMessage();
  const std::string report = decoder.GetFileInfoText();
  // Guards the next line: on a shorter report the unsigned subtraction would wrap around and
  // substr would throw.
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  for (size_t feed = report.find('\n'); feed != std::string::npos; feed = report.find('\n', feed + 1))
    ASSERT_EQ(report[feed - 1], '\r') << "every line ends with CR LF";

  const std::vector<std::string> lines = ReportLines(report);
  // The checks below index the first five lines directly, so a short report has to stop the test
  // here. The bit rate is searched for by its label instead of being tied to a position.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "File Name: " + path);
  EXPECT_EQ(lines[1], std::string("Format Name: ") + expected.FormatName);
  EXPECT_EQ(lines[2].rfind("Format Long Name: ", 0), 0u);
  EXPECT_EQ(lines[3], "File Size: " + FormatFileSize(FileSizeOf(path)));
  // The generated clips are all shorter than ten seconds, so only the last digit of the seconds is
  // left open.
  EXPECT_EQ(lines[4].rfind("Duration: 00:00:0", 0), 0u) << lines[4];
  EXPECT_NE(LineStartingWith(lines, "Bit Rate: "), "");

  // This field ends at the line break only. With the default ends "mov,mp4,m4a,3gp,3g2,mj2" would
  // be cut down to "mov".
  EXPECT_EQ(FieldAfter(report, "Format Name:", "\r\n"), expected.FormatName);
  EXPECT_EQ(FieldAfter(report, "Video:"), expected.VideoCodec);
  EXPECT_EQ(FieldAfter(report, "Audio:"), expected.AudioCodec);

  int streamLines = 0;
  for (const std::string& line : lines) {
    if (line.rfind("Stream #", 0) != 0) continue;
    ++streamLines;
    EXPECT_NE(line.find(", Duration: "), std::string::npos) << line;
    const bool video = line.find(": Video: ") != std::string::npos;
    // Comparing with the video flag checks both directions: video lines must show all four rates,
    // and other lines none of them.
    for (const char* rate : {" fps", " tbr", " tbn", " tbc"})
      EXPECT_EQ(line.find(rate) != std::string::npos, video) << line;
    // The 9 skips the length of ": Video: ", so that the codec becomes item 0 and the frame size
    // item 2.
    if (video) {
      // Codec, pixel format, size: the third item is the frame size.
      const std::vector<std::string> items = CommaItems(line.substr(line.find(": Video: ") + 9));
      ASSERT_GE(items.size(), 3u) << line;
      EXPECT_EQ(items[2], "320x240") << line;
      EXPECT_NE(line.find(", 25 fps"), std::string::npos) << line;
    }
  }
  // Together with the loop this rules out streams that are left out or listed twice.
  EXPECT_EQ(streamLines, decoder.StreamCount());
}

INSTANTIATE_TEST_SUITE_P(GeneratedClips, ReportOfClip,
                         testing::Values(TClipReport{TTestClip::AviMpeg4Mp3, "avi", "mpeg4", "mp3"},
                                         TClipReport{TTestClip::Mp4H264Aac, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
                                         TClipReport{TTestClip::TsMpeg2Mp2, "mpegts", "mpeg2video", "mp2"},
                                         TClipReport{TTestClip::AsfWmv2Wma, "asf", "wmv2", "wmav2"},
                                         TClipReport{TTestClip::MovH264Aac, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
                                         TClipReport{TTestClip::MkvH264Vorbis, "matroska,webm", "h264", "vorbis"},
                                         TClipReport{TTestClip::AudioMp3, "mp3", "", "mp3"},
                                         TClipReport{TTestClip::AudioWav, "wav", "", "pcm_s16le"},
                                         TClipReport{TTestClip::MkvSubtitles, "matroska,webm", "h264", "aac"}));

TEST(FileInfoText, RatesOfNtscVideoAndTransportStreams) {
  TClipSpec spec;
  spec.FileName = "decode_ntsc_rate.avi";
  spec.VideoCodec = "mpeg4";
  spec.FrameRateNum = 30000;
  spec.FrameRateDen = 1001;
  spec.Seconds = 0.5;
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(GenerateClip(spec))) << decoder.LastErrorMessage();
  const std::string ntsc = LineStartingWith(ReportLines(decoder.GetFileInfoText()), "Stream #0");
  // 30000/1001 is about 29.97, so both rates must be shown with two decimals and not rounded to
  // 30.
  EXPECT_NE(ntsc.find(", 29.97 fps, 29.97 tbr"), std::string::npos) << ntsc;

  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::TsMpeg2Mp2))) << decoder.LastErrorMessage();
  const std::string ts = LineStartingWith(ReportLines(decoder.GetFileInfoText()), "Stream #0");
  // Transport streams count time in ticks of 1/90000 second; the same value appears as the time
  // base and as the shortened "90k" rate.
  EXPECT_NE(ts.find(", 1/90000: "), std::string::npos) << ts;
  EXPECT_NE(ts.find(", 90k tbn"), std::string::npos) << ts;
}

// Each stream once, under the program that lists it, in the program's order; the program line names the
// service provider and the service.
TEST(FileInfoText, GroupsTransportStreamsByProgram) {
  TClipSpec spec = ClipSpec(TTestClip::TsMpeg2Mp2);
  spec.FileName = "decode_two_programs.ts";
  spec.Programs = 2;
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(GenerateClip(spec))) << decoder.LastErrorMessage();
  const AVFormatContext& context = *decoder.FormatContext();
  ASSERT_EQ(context.nb_programs, 2u);
  ASSERT_EQ(decoder.ProgramCount(), 2);

  std::vector<std::string> expected;
  // The expected order is built from the program tables of the opened file, so the test does not
  // depend on which program ids or stream indexes the muxer hands out. For p = 0 the service is
  // "FFmpeg@Service01".
  for (unsigned p = 0; p < context.nb_programs; ++p) {
    expected.push_back("Program " + std::to_string(context.programs[p]->id) + " FFmpeg@Service0" +
                       std::to_string(p + 1));
    for (unsigned s = 0; s < context.programs[p]->nb_stream_indexes; ++s)
      expected.push_back("Stream #" + std::to_string(context.programs[p]->stream_index[s]));
  }
  std::vector<std::string> actual;
  for (const std::string& line : ReportLines(decoder.GetFileInfoText())) {
    if (line.rfind("Program ", 0) == 0) actual.push_back(line);
    // Only the stream number matters here, so the line is cut at its id, language or first comma:
    // "Stream #0[0x100], ..." becomes "Stream #0".
    if (line.rfind("Stream #", 0) == 0) actual.push_back(line.substr(0, line.find_first_of("[(,")));
  }
  EXPECT_EQ(actual, expected);
}

// Reports on contexts filled in by hand, which allows values that no generated clip would have.
class HandMadeReport : public testing::Test {
 protected:
  std::vector<std::string> Lines(const THandMadeContext& context) {
    decoder.SetFormatContext(context.Get());
    std::vector<std::string> lines = ReportLines(decoder.GetFileInfoText());
    // The decoder belongs to the fixture and outlives the context made in the test body, so it has
    // to let go of it here; otherwise it would keep a pointer to freed memory.
    decoder.CloseFile();
    return lines;
  }
  TFFDecoder decoder;
};

TEST_F(HandMadeReport, MetadataBlocksLeaveOutLanguageAndTranslateId3Keys) {
  THandMadeContext context("mp3");
  // Keys are translated only on an exact match: "TIT2" becomes "title" and "TPE1" becomes
  // "artist", while the lower-case "tit2" stays as it is.
  SetMetadata(&context.Get()->metadata, {{"TIT2", "Song"}, {"tit2", "lower case"}, {"TPE1", "Singer"}});
  AVStream* onlyLanguage = context.AddStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, {1, 44100});
  SetMetadata(&onlyLanguage->metadata, {{"language", "eng"}});
  AVStream* languageAndTitle = context.AddStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP3, {1, 44100});
  SetMetadata(&languageAndTitle->metadata, {{"language", "ger"}, {"title", "Kommentar"}});

  const std::vector<std::string> lines = Lines(context);
  // Returns an iterator and not the text, because the checks go on to look at the lines that
  // follow the match.
  const auto at = [&](const std::string& start) {
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  auto header = at("Metadata:");
  ASSERT_NE(header, lines.end());
  EXPECT_EQ(*(header + 1), "  title           : Song");
  EXPECT_EQ(*(header + 2), "  tit2            : lower case");
  EXPECT_EQ(*(header + 3), "  artist          : Singer");

  auto first = at("Stream #0");
  ASSERT_NE(first, lines.end());
  EXPECT_EQ(first->rfind("Stream #0(eng), 1/44100: Audio: mp3", 0), 0u) << *first;
  auto second = first + 1;
  EXPECT_EQ(second->rfind("Stream #1(ger), ", 0), 0u) << "no block for a lone language tag: " << *second;
  // Exactly three lines remain: the stream, its metadata header and the title. A language entry in
  // the block would make it four, as the language already stands in brackets after the stream
  // number.
  ASSERT_EQ(lines.end() - second, 3);
  EXPECT_EQ(*(second + 1), "  Metadata:");
  EXPECT_EQ(*(second + 2), "    title           : Kommentar");
}

TEST_F(HandMadeReport, AspectTimeBaseAndTimesOfAStream) {
  THandMadeContext context("mpegts");
  // The time base is deliberately not in lowest terms: 2/180000 has to be shown as 1/90000.
  AVStream* video = context.AddStream(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG2VIDEO, {2, 180000});
  video->codecpar->width = 720;
  video->codecpar->height = 576;
  video->codecpar->sample_aspect_ratio = {16, 15};
  // The stream's own pixel aspect differs from the codec's and must win. 720x64 to 576x45 is 16:9,
  // whereas the codec's 16:15 would give 4:3.
  video->sample_aspect_ratio = {64, 45};
  video->avg_frame_rate = {25, 1};
  video->start_time = 135000;  // 1.5 s
  video->duration = 900000;    // 10 s
  // Times too large to be shown in microseconds, and a negative start.
  AVStream* huge = context.AddStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, {1, 1});
  // With a time base of one second, converting this to microseconds multiplies it by a million and
  // overflows 64 bits. The report then leaves out the start time and gives the duration as N/A.
  huge->start_time = INT64_MAX / 2;
  huge->duration = INT64_MAX / 2;
  AVStream* negative = context.AddStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_MP2, {1, 1000});
  negative->start_time = -1500;
  // Less than a second before zero, as Opus in Matroska starts.
  AVStream* small = context.AddStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_OPUS, {1, 1000});
  // Here the whole seconds are 0, which has no sign. A report that printed seconds and fraction
  // separately would lose the minus unless it wrote it on its own.
  small->start_time = -7;

  const std::vector<std::string> lines = Lines(context);
  const std::string line0 = LineStartingWith(lines, "Stream #0");
  // The stream id is shown in hexadecimal for this format, even when it is 0; the mp3 context in
  // the test above shows none.
  EXPECT_EQ(line0.rfind("Stream #0[0x0], 1/90000: Video: mpeg2video", 0), 0u) << line0;
  EXPECT_NE(line0.find(", PAR 64:45 DAR 16:9"), std::string::npos) << line0;
  EXPECT_NE(line0.find(", 25 fps, 90k tbn"), std::string::npos) << line0;
  EXPECT_NE(line0.find(", StartTime: 1.500000, Duration: 00:00:10.000"), std::string::npos) << line0;
  const std::string line1 = LineStartingWith(lines, "Stream #1");
  EXPECT_NE(line1.find(", Duration: N/A"), std::string::npos) << line1;
  EXPECT_EQ(line1.find("StartTime"), std::string::npos) << line1;
  const std::string line2 = LineStartingWith(lines, "Stream #2");
  EXPECT_NE(line2.find(", StartTime: -1.500000, Duration: N/A"), std::string::npos) << line2;
  const std::string line3 = LineStartingWith(lines, "Stream #3");
  EXPECT_NE(line3.find(", StartTime: -0.007000, Duration: N/A"), std::string::npos) << line3;
}

TEST_F(HandMadeReport, ContainerFieldsFromMetadataAndTheFileSystem) {
  const std::string file = CopyFile(TestMediaPath(TTestClip::AudioWav), ScratchDir() + "sized.wav");
  THandMadeContext context("wav");
  context.SetUrl(file);  // no input of its own: the size comes from the file system
  context.Get()->start_time = AV_NOPTS_VALUE;
  context.Get()->duration = 3723004000;  // 1:02:03.004
  context.Get()->bit_rate = 1411200;
  SetMetadata(&context.Get()->metadata, {{"creation_time", "2010-07-01T12:00:00.000000Z"},
                                         {"date", "2009-05-01"},
                                         {"track", "3/12"},
                                         {"title", "Title"},
                                         {"Author", "wrong case"}});
  // Standard time is an hour ahead of UTC; summer time (not applied) two hours.
  const char* zone = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string savedZone = zone != nullptr ? zone : "";
  // In this notation "CET-1" means one hour ahead of UTC. Setting a fixed zone makes the expected
  // local time the same on every machine.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // The fixture's helper is not used here, as it closes the decoder before the second query could
  // read the same context.
  decoder.SetFormatContext(context.Get());
  const std::vector<std::string> lines = ReportLines(decoder.GetFileInfoText());
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  decoder.CloseFile();
  // A variable that was unset and one that was empty are different states, so each is restored in
  // its own way. Later tests in the same process then see the zone they started with.
  if (zone != nullptr)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  EXPECT_EQ(LineStartingWith(lines, "File Size: "), "File Size: " + FormatFileSize(FileSizeOf(file)));
  EXPECT_EQ(LineStartingWith(lines, "Duration: "), "Duration: 01:02:03.004");
  EXPECT_EQ(LineStartingWith(lines, "StartTime"), "");
  // 1411200 bits per second is 1411.2 kb/s, shown without its fraction.
  EXPECT_EQ(LineStartingWith(lines, "Bit Rate: "), "Bit Rate: 1411 kb/s");
  // 12:00 UTC in July becomes 13:00, not 14:00, because only the standard offset is added.
  EXPECT_EQ(LineStartingWith(lines, "Time Stamp: "), "Time Stamp: 2010-07-01 13:00:00");

  // This is 12:00 UTC as seconds since 1970: the time zone changes only the text in the report,
  // not the stored value.
  EXPECT_EQ(info.Timestamp, 1277985600);
  // The year comes from the "date" entry, not from the creation time, which would give 2010.
  EXPECT_EQ(info.Year, 2009);
  // From "3/12" only the number before the slash is taken.
  EXPECT_EQ(info.Track, 3);
  EXPECT_EQ(info.Duration, 3723004000);
  // An unknown start is stored as -1, while the report above leaves its line out.
  EXPECT_EQ(info.StartTime, -1);
  EXPECT_EQ(info.BitRate, 1411200);
  EXPECT_EQ(info.Title, "Title");
  EXPECT_EQ(info.Author, "") << "keys match exactly";
}

// Without a file every answer is neutral and says so.
TEST(FileInfoText, QueriesWithoutAFileReportFileNotLoaded) {
  TFFDecoder decoder;
  ASSERT_TRUE(decoder.LoadFile(TestMediaPath(TTestClip::Mp4H264Aac))) << decoder.LastErrorMessage();
  decoder.CloseFile();
  ClearLog();
  TFileStreamInfo info;
  // The caller's struct may hold data of an earlier file; the query has to reset it even when it
  // has nothing to report.
  info.Title = "stale";
  decoder.GetFileStreamInfo(info);
  EXPECT_EQ(info.StartTime, -1);
  EXPECT_EQ(info.Duration, -1);
  EXPECT_EQ(info.BitRate, -1);
  EXPECT_EQ(info.Timestamp, -1);
  EXPECT_EQ(info.Year, -1);
  EXPECT_EQ(info.Track, -1);
  EXPECT_EQ(info.Title, "");
  EXPECT_TRUE(WasLogged(&decoder, llWarning, "file not loaded."));
  EXPECT_EQ(decoder.LastErrorMessage(), "file not loaded.");

  // Cleared again so that the text report has to log its own warning and cannot pass on the one
  // from the query before.
  ClearLog();
  EXPECT_EQ(decoder.GetFileInfoText(), "");
  EXPECT_TRUE(WasLogged(&decoder, llWarning, "file not loaded."));
  EXPECT_EQ(decoder.GetFileName(), "");
}

}  // namespace
}  // namespace zephrion::test
