// The option table: its rows, values reaching their fields, the messages of failing options, the option
// text block and the library option fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>
#include <tuple>

#include "engine/OptionTable.h"
#include "engine/OptionTextLines.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Each test gives a fresh prepared job one or more options through SetOption or ApplyOptionText
// and reads the effect back from the option state, the captured log or, for names the libraries
// own, the library option contexts. Tables pair a name and value with the expected field or
// message, and a new job per row keeps one row from colouring the next. RaisedMessage turns a
// failing call into text, where an empty string means that nothing was raised. The log capture is
// shared by all tests, so it is cleared before a step whose lines are checked for. The helper
// below reads a number back from the codec context of one kind.
int64_t CodecOptionInt(TCustomFFmpeg& job, AVMediaType kind, const char* name) {
  int64_t value = 0;
  EXPECT_GE(av::av_opt_get_int(job.LibraryOptionContexts().Codec(kind), name, 0, &value), 0);
  return value;
}

// Check receives the whole option state because one option may write several fields, as "s" does
// with width and height. Name and Value are plain pointers, so text that is built at run time must
// outlive the row.
struct TValueCase {
  const char* Name;
  const char* Value;
  std::function<void(const TOptionState&)> Check;
};

TEST(OptionTable, ValuesReachTheirFields) {
  // Builds "1,2,...,64" without a trailing comma. Since each coefficient is its position plus one,
  // checking the first and the last shows both the order and the count. The string is a named
  // local because its row below keeps only the c_str() pointer.
  const std::string matrix64 = [] {
    std::string text;
    for (int i = 1; i <= 64; ++i) text += std::to_string(i) + (i < 64 ? "," : "");
    return text;
  }();
  // The rows pin down several reading rules. A value of "0" turns "vn" off, while "no" still turns
  // "an" on and "copyts" is set even by "0". An audio rate of -5 or a channel count of 0 does not
  // reach the field, which reads 44100 or 2. Durations are held in microseconds, so 10.5 seconds
  // is 10500000, but the date of "timestamp" is held in seconds, so 00:01:40 after the epoch is
  // 100.
  const std::vector<TValueCase> cases = {
      {"vframes", "0", [](const TOptionState& s) { EXPECT_EQ(s.MaxFrames[flVideo], 0); }},
      {"aframes", "12", [](const TOptionState& s) { EXPECT_EQ(s.MaxFrames[flAudio], 12); }},
      {"dframes", "3", [](const TOptionState& s) { EXPECT_EQ(s.MaxFrames[flData], 3); }},
      {"vn", "0", [](const TOptionState& s) { EXPECT_FALSE(s.PerKind[AVMEDIA_TYPE_VIDEO].Disable); }},
      {"vn", "", [](const TOptionState& s) { EXPECT_TRUE(s.PerKind[AVMEDIA_TYPE_VIDEO].Disable); }},
      {"an", "no", [](const TOptionState& s) { EXPECT_TRUE(s.PerKind[AVMEDIA_TYPE_AUDIO].Disable); }},
      {"ar", "-5", [](const TOptionState& s) { EXPECT_EQ(s.AudioSampleRate, 44100); }},
      {"ar", "22050", [](const TOptionState& s) { EXPECT_EQ(s.AudioSampleRate, 22050); }},
      {"ac", "0", [](const TOptionState& s) { EXPECT_EQ(s.AudioChannels, 2); }},
      {"ac", "6", [](const TOptionState& s) { EXPECT_EQ(s.AudioChannels, 6); }},
      {"aspect", "16:9", [](const TOptionState& s) { EXPECT_FLOAT_EQ(s.FrameAspectRatio, 1.7777778f); }},
      {"aspect", "1.85", [](const TOptionState& s) { EXPECT_FLOAT_EQ(s.FrameAspectRatio, 1.85f); }},
      {"aspect", "", [](const TOptionState& s) { EXPECT_EQ(s.FrameAspectRatio, 0.0f); }},
      {"f", "pgmyuv",
       [](const TOptionState& s) {
         // This format name is an alias: it selects the "image2" format and leaves a separate flag
         // behind, so both fields have to be checked.
         EXPECT_EQ(s.FormatName, "image2");
         EXPECT_TRUE(s.PgmyuvCompat);
       }},
      {"f", "", [](const TOptionState& s) { EXPECT_EQ(s.FormatName, ""); }},
      {"vcodec", "copy",
       [](const TOptionState& s) {
         // "copy" is not stored as a codec name. It sets the copy flag and leaves the name empty,
         // so nothing later looks for an encoder called "copy".
         EXPECT_TRUE(s.PerKind[AVMEDIA_TYPE_VIDEO].StreamCopy);
         EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "");
       }},
      {"acodec", "mp2", [](const TOptionState& s) { EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_AUDIO].CodecName, "mp2"); }},
      {"vtag", "XVID",
       [](const TOptionState& s) { EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].CodecTag, MKTAG('X', 'V', 'I', 'D')); }},
      {"r", "ntsc",
       [](const TOptionState& s) {
         // The named rate is held as the exact fraction 30000/1001 and not as a rounded 29.97.
         EXPECT_EQ(s.FrameRate.num, 30000);
         EXPECT_EQ(s.FrameRate.den, 1001);
       }},
      {"s", "vga",
       [](const TOptionState& s) {
         EXPECT_EQ(s.FrameWidth, 640);
         EXPECT_EQ(s.FrameHeight, 480);
       }},
      {"pix_fmt", "yuv422p", [](const TOptionState& s) { EXPECT_EQ(s.FramePixelFormat, AV_PIX_FMT_YUV422P); }},
      {"sample_fmt", "bogus", [](const TOptionState& s) { EXPECT_EQ(s.AudioSampleFormat, -1); }},
      {"sample_fmt", "s16", [](const TOptionState& s) { EXPECT_EQ(s.AudioSampleFormat, AV_SAMPLE_FMT_S16); }},
      {"t", "00:00:10.5", [](const TOptionState& s) { EXPECT_EQ(s.RecordingTime, 10500000); }},
      {"ss", "-1.5", [](const TOptionState& s) { EXPECT_EQ(s.StartTime, -1500000); }},
      {"itsoffset", "2", [](const TOptionState& s) { EXPECT_EQ(s.InputTsOffsetOption, 2000000); }},
      {"timestamp", "1970-01-01 00:01:40Z", [](const TOptionState& s) { EXPECT_EQ(s.RecTimestamp, 100); }},
      {"itsscale", "1:0.5", [](const TOptionState& s) { EXPECT_DOUBLE_EQ(s.InputTsScale[0][1], 0.5); }},
      {"map", "0:1",
       [](const TOptionState& s) {
         // With a single pair, the sync fields take the same file 0 and stream 1 that the pair
         // names. The size is asserted first because indexing an empty list would be undefined.
         ASSERT_EQ(s.StreamMaps.size(), 1u);
         EXPECT_EQ(s.StreamMaps[0].SyncFileIndex, 0);
         EXPECT_EQ(s.StreamMaps[0].SyncStreamIndex, 1);
       }},
      {"map", "1.2:0.3",
       [](const TOptionState& s) {
         ASSERT_EQ(s.StreamMaps.size(), 1u);
         // Both separators are used here: the dot joins a file with its stream, the colon divides
         // the source pair from the sync pair. So "1.2:0.3" reads file 1, stream 2, synchronised
         // to file 0, stream 3.
         EXPECT_EQ(s.StreamMaps[0].FileIndex, 1);
         EXPECT_EQ(s.StreamMaps[0].StreamIndex, 2);
         EXPECT_EQ(s.StreamMaps[0].SyncFileIndex, 0);
         EXPECT_EQ(s.StreamMaps[0].SyncStreamIndex, 3);
       }},
      {"map_meta_data", "0:1",
       [](const TOptionState& s) {
         // The input file is the number after the colon, so "0:1" must give 1 and not 0.
         ASSERT_EQ(s.MetaDataMaps.size(), 1u);
         EXPECT_EQ(s.MetaDataMaps[0].InputFile, 1);
       }},
      {"metadata", "title=a=b",
       [](const TOptionState& s) {
         // Only the first equals sign divides the name from the value, so "title=a=b" keeps "a=b"
         // whole.
         ASSERT_EQ(s.Metadata.size(), 1u);
         EXPECT_EQ(s.Metadata[0].first, "title");
         EXPECT_EQ(s.Metadata[0].second, "a=b");
       }},
      {"streamid", "2:301", [](const TOptionState& s) { EXPECT_EQ(s.StreamIdMap[2], 301); }},
      {"vbsf", "h264_mp4toannexb=ignored:args",
       [](const TOptionState& s) {
         // The filter name ends at the equals sign, and the text after it does not become part of
         // the name. The next row has nothing before its equals sign, which adds no filter and
         // raises nothing.
         ASSERT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].BsfChain.size(), 1u);
         EXPECT_STREQ(s.PerKind[AVMEDIA_TYPE_VIDEO].BsfChain[0]->filter->name, "h264_mp4toannexb");
       }},
      {"absf", "=aac_adtstoasc",
       [](const TOptionState& s) { EXPECT_TRUE(s.PerKind[AVMEDIA_TYPE_AUDIO].BsfChain.empty()); }},
      {"intra_matrix", matrix64.c_str(),
       [](const TOptionState& s) {
         // The matrix is optional and has to be present before it is dereferenced, hence the
         // assertion that ends the check early.
         ASSERT_TRUE(s.IntraMatrix.has_value());
         EXPECT_EQ((*s.IntraMatrix)[0], 1);
         EXPECT_EQ((*s.IntraMatrix)[63], 64);
       }},
      {"qscale", "5", [](const TOptionState& s) { EXPECT_FLOAT_EQ(s.VideoQScale, 5.0f); }},
      {"muxdelay", "0.25", [](const TOptionState& s) { EXPECT_FLOAT_EQ(s.MuxMaxDelay, 0.25f); }},
      {"copyts", "0", [](const TOptionState& s) { EXPECT_TRUE(s.CopyTimestamps); }},
      {"top", "1", [](const TOptionState& s) { EXPECT_EQ(s.TopFieldFirst, 1); }},
      {"vol", " 512 ", [](const TOptionState& s) { EXPECT_EQ(s.AudioVolume, 512); }},
  };
  for (const TValueCase& option : cases) {
    SCOPED_TRACE(std::string(option.Name) + "=" + option.Value);
    TPreparedJob job;
    // The raised text is compared before the field is looked at, so a refused value shows its
    // message as well as the wrong field.
    EXPECT_EQ(RaisedMessage([&] { job.SetOption(option.Name, option.Value); }), "");
    option.Check(job.Options());
  }
}

// Every row must raise exactly its message, compared in full, so any change of wording in the
// table has to be repeated here.
TEST(OptionTable, FailingOptionsRaiseTheirMessages) {
  const std::string matrix10 = "1,2,3,4,5,6,7,8,9,10";
  // Many rows sit just outside a limit: tags of three and five characters around the required
  // four, a quality of 0 and of 256, a stream index of 25 against a limit of 20. The ten-number
  // matrix stops after its last value, whose position counted from zero is 9, and that is the
  // number in its message. "1e6" shows that integer options do not take an exponent.
  const std::vector<std::array<std::string, 3>> cases = {
      {"aspect", "16:0", "Incorrect aspect ratio specification."},
      {"aspect", "abc", "Incorrect aspect ratio specification."},
      {"threads", "4", "TODO: option - threads"},
      {"itsscale", "25:1", "stream index over MAX_STREAMS(20)"},
      {"metadata", "novalue", "Missing ="},
      {"streamid", "5", "Invalid value \"5\" for option \"streamid\", required syntax is \"index:value\""},
      {"streamid", ":5", "Invalid value \":5\" for option \"streamid\", required syntax is \"index:value\""},
      {"vtag", "abc", "video tag parameter must be 4 chars"},
      {"atag", "abcde", "audio tag parameter must be 4 chars"},
      {"stag", "ab", "subtitle tag parameter must be 4 chars"},
      {"intra_matrix", matrix10, "Syntax error in matrix \"" + matrix10 + "\" at coeff 9"},
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "256", "qscale must be > 0.0 and <= 255"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"padtop", "10", "Please use vfilters=pad"},
      {"r", "abc", "Incorrect frame rate"},
      {"s", "abc", "Incorrect frame size"},
      {"pix_fmt", "bogus", "Unknown pixel format requested: bogus"},
      {"t", "xyz", "Invalid duration specification for t: xyz"},
      {"timestamp", "bogus", "Invalid date specification for timestamp: bogus"},
      {"vbsf", "nosuchbsf", "Unknown bitstream filter nosuchbsf"},
      {"newvideo", "", "At least one output file must be specified"},
      {"vframes", "ten", "Invalid integer value \"ten\" for option \"vframes\""},
      {"fs", "1e6", "Invalid integer value \"1e6\" for option \"fs\""},
      {"muxdelay", "x", "Invalid number \"x\" for option \"muxdelay\""},
  };
  for (const auto& [name, value, message] : cases) {
    SCOPED_TRACE(name + "=" + value);
    TPreparedJob job;
    // Gives the job a known value before the failing call. In the row that sets "vframes" to
    // "ten", the failing option targets this very field, so 77 also shows that a refused number is
    // not partly written.
    job.SetOption("vframes", "77");
    EXPECT_EQ(RaisedMessage([&] { job.SetOption(name, value); }), message);
    // An earlier option keeps its value.
    EXPECT_EQ(job.Options().MaxFrames[flVideo], 77);
  }
}

// The crops change the stored frame size at once, so the frame size has to be set first and each
// further crop works on what the earlier ones left.
TEST(OptionTable, CropsSubtractFromTheFrameSize) {
  TPreparedJob job;
  job.SetOption("s", "640x480");
  const char* vertical =
      "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
      "second.";
  // A crop of the full height of 480 would leave no picture and is refused; the next accepted crop
  // still starts from 480.
  EXPECT_EQ(RaisedMessage([&] { job.SetOption("croptop", "480"); }), vertical);
  // Cleared here so that the deprecation line searched for below can only come from the accepted
  // crop.
  TLogCapture::Clear();
  job.SetOption("croptop", "10");
  EXPECT_EQ(job.Options().FrameHeight, 470);
  EXPECT_TRUE(TLogCapture::Contains("CropXXX is deprecated in favor of the crop avfilter"));
  job.SetOption("cropbottom", "20");
  // The second vertical crop starts from the already reduced height: 480 - 10 = 470, then 470 - 20
  // = 450.
  EXPECT_EQ(job.Options().FrameHeight, 450);
  // A crop of zero is valid and leaves the width at 640, which the next call relies on.
  job.SetOption("cropleft", "0");
  EXPECT_EQ(job.Options().FrameWidth, 640);
  // The width is still 640, so cropping 640 is refused. Only the first ten characters are
  // compared, which is exactly the length of "Horizontal".
  EXPECT_EQ(RaisedMessage([&] { job.SetOption("cropright", "640"); }).substr(0, 10), "Horizontal");
  // The amounts are kept in fields of their own besides being taken off the frame size, and the
  // refused calls have not altered them.
  EXPECT_EQ(job.Options().CropTop, 10);
  EXPECT_EQ(job.Options().CropBottom, 20);
}

TEST(OptionTable, OptionTextBlock) {
  {
    TPreparedJob job;
    // One block mixes the written marker <CRLF>, a real CR LF pair and bare line feeds, and starts
    // with blanks. With false as the second argument the "vcodec" line is skipped while "b" and
    // "ar" still apply; the "vf" line is skipped as well.
    job.ApplyOptionText("  b=800000<CRLF>ar=22050\r\nvf=scale=2:2\nvcodec=libx264\n", false);
    EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "b"), 800000);
    EXPECT_EQ(job.Options().AudioSampleRate, 22050);
    EXPECT_EQ(job.Options().VideoFilters, "");
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "");
  }
  {
    // Names are case-sensitive in the table, lower-cased in the block.
    TPreparedJob job;
    // The upper-case name matches no row, so the codec name stays empty, and the call raises
    // nothing.
    job.SetOption("VCODEC", "libx264");
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "");
    job.ApplyOptionText("VCODEC=libx264", true);
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "libx264");
    // The line is split twice, each time at its first equals sign: the block yields "metadata"
    // with "comment=x=y", then the option itself yields "comment" with "x=y".
    job.ApplyOptionText("metadata=comment=x=y", true);
    ASSERT_EQ(job.Options().Metadata.size(), 1u);
    EXPECT_EQ(job.Options().Metadata[0].second, "x=y");
  }
}

// The line format both the engine and the encoder component read.
TEST(OptionTable, OptionTextLines) {
  struct TCase {
    const char* Text;
    std::vector<std::pair<std::string, std::string>> Lines;
  };
  // The blank rows give no lines at all. An empty line between two others is kept as an entry with
  // an empty name, while the final line break after "AR=8000" adds no entry. A name without an
  // equals sign gets an empty value, the same as "b=" does.
  const std::vector<TCase> cases = {
      {"", {}},
      {" \r\n ", {}},
      {"VCodec=libx264", {{"vcodec", "libx264"}}},
      {"vf=scale=2:2<CRLF>an\r\nb=1\rAR=8000\n", {{"vf", "scale=2:2"}, {"an", ""}, {"b", "1"}, {"ar", "8000"}}},
      {"a=1\n\nb=", {{"a", "1"}, {"", ""}, {"b", ""}}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    std::vector<std::pair<std::string, std::string>> lines;
    // The entries are copied into plain pairs so that the comparison covers their order and number
    // as well as their text.
    for (const TOptionLine& line : OptionTextLines(test.Text)) lines.emplace_back(line.Name, line.Value);
    EXPECT_EQ(lines, test.Lines);
  }
}

// The limits are hard: the last place can still be filled, and one entry more raises the message.
TEST(OptionTable, MapTablesRefuseEntriesBeyondTheirSize) {
  const std::vector<std::tuple<const char*, int, std::string>> cases = {
      {"map", MaxStreamMaps, "Too many stream maps (at most 400)"},
      {"map_meta_data", MaxMetaDataMaps, "Too many metadata maps (at most 20)"},
  };
  for (const auto& [name, size, message] : cases) {
    SCOPED_TRACE(name);
    TPreparedJob job;
    // Fills the table to exactly its size. The same "0:0" is used each time, so repeated entries
    // count separately and are not merged. An early refusal ends the test and names the entry that
    // failed.
    for (int i = 0; i < size; ++i) ASSERT_EQ(RaisedMessage([&] { job.SetOption(name, "0:0"); }), "") << i;
    EXPECT_EQ(RaisedMessage([&] { job.SetOption(name, "0:0"); }), message);
  }
}

// These options answer with log lines; the bitrate rows show that a warning does not stop the
// value from being applied.
TEST(OptionTable, LogOnlyRows) {
  TPreparedJob job;
  TLogCapture::Clear();
  job.SetOption("version", "");
  job.SetOption("timelimit", "10");
  // A bitrate of 800 looks like kbits/s and draws the warning, yet it is stored unchanged, as the
  // read from the video context below confirms.
  job.SetOption("b", "800");
  EXPECT_TRUE(TLogCapture::Contains("Do nothing: option - version"));
  EXPECT_TRUE(TLogCapture::Contains("Warning: -timelimit not implemented on Windows"));
  EXPECT_TRUE(
      TLogCapture::Contains("WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"));
  EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "b"), 800);
  TLogCapture::Clear();
  job.SetOption("sample_fmt", "list");
  const std::vector<std::string> lines = TLogCapture::Lines();
  // Whole lines are compared here, so the column spacing of the listing is part of what is tested.
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "name   depth") != lines.end());
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), "s16      16") != lines.end());
  TLogCapture::Clear();
  // 64000 is high enough to draw no warning. The option is called "ab" but arrives as "b" in the
  // audio context, because each kind has a context of its own.
  job.SetOption("ab", "64000");
  EXPECT_FALSE(TLogCapture::Contains("WARNING: The bitrate parameter"));
  EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_AUDIO, "b"), 64000);
}

TEST(OptionTable, DirectSettersAndReset) {
  TPreparedJob job;
  // These direct setters get values that must not reach the fields: a negative volume, a zero
  // preload, a negative delay, the "no timestamp" marker and a negative program. None of the calls
  // is expected to raise; the fields are simply read afterwards.
  job.SetAudioVolume(-1);
  job.SetMuxPreload(0);
  job.SetMuxMaxDelay(-2);
  job.SetStartTime(AV_NOPTS_VALUE);
  job.SetProgramId(-1);
  EXPECT_EQ(job.Options().AudioVolume, 256);
  EXPECT_FLOAT_EQ(job.Options().MuxPreload, 0.5f);
  EXPECT_FLOAT_EQ(job.Options().MuxMaxDelay, 0.7f);
  EXPECT_EQ(job.Options().StartTime, 0);
  EXPECT_EQ(job.Options().ProgramId, 0);
  job.SetRecordingTime(5000000);
  // No input is open yet, so the total duration comes from the recording time alone, here five
  // seconds in microseconds.
  EXPECT_EQ(job.GetTotalDuration(), 5000000);
  job.SetThreadCount(0);
  // Zero is a value that the thread count accepts. It also differs from the 1 expected after the
  // reset, so the reset is seen to do something.
  EXPECT_EQ(job.Options().ThreadCount, 0);
  job.SetOption("vcodec", "mpeg4");
  // An open input gives the reset something to remove besides the option values.
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=160x120:rate=25:duration=1"));
  // Resetting drops the opened inputs together with the options, so code that resets a job has to
  // open its inputs again. Without inputs and recording time, the total duration reads -1.
  job.ResetOptions();
  EXPECT_EQ(job.Options().ThreadCount, 1);
  EXPECT_EQ(job.Options().FrameWidth, 0);
  EXPECT_EQ(job.InputFileCount(), 0);
  EXPECT_EQ(job.GetTotalDuration(), -1);
}

TEST(OptionTable, EveryNameHasOneRow) {
  std::set<std::string> names;
  // insert() reports false for a name that is already in the set, so a duplicate row fails here
  // and is named in the output.
  for (const TOptionRow& row : OptionRows()) EXPECT_TRUE(names.insert(row.Name).second) << row.Name;
}

TEST(OptionTable, ValueLessOptions) {
  // This list must be kept in step with the table: a new option without a value belongs here as
  // well.
  const std::set<std::string> valueLess = {
      "L",      "h",         "version",     "formats",  "codecs",   "bsfs",       "protocols",  "filters",  "i",
      "y",      "benchmark", "timelimit",   "dump",     "hex",      "re",         "loop_input", "shortest", "intra",
      "vn",     "sameq",     "deinterlace", "psnr",     "qphist",   "force_fps",  "an",         "sn",       "isync",
      "copyts", "xerror",    "vstats",      "newvideo", "newaudio", "newsubtitle"};
  size_t found = 0;
  for (const TOptionRow& row : OptionRows()) {
    SCOPED_TRACE(row.Name);
    // Compares in both directions: a listed name must take no value, and a name that is not listed
    // must take one.
    EXPECT_EQ(OptionTakesNoValue(row.Name), valueLess.count(row.Name) == 1);
    if (row.TakesValue) continue;
    ++found;
    // A number or a text row always reads its value.
    EXPECT_NE(row.Kind(), TOptionKind::Number);
    EXPECT_NE(row.Kind(), TOptionKind::Text);
  }
  // The loop only visits rows that exist, so it cannot notice a listed name that has no row.
  // Comparing the counts catches that.
  EXPECT_EQ(found, valueLess.size());
  // The lookup is case-sensitive, and a name without a row is not reported as value-less.
  EXPECT_FALSE(OptionTakesNoValue("VN"));
  EXPECT_FALSE(OptionTakesNoValue("nosuchoption"));
}

// Each flag and number row writes its own field of the option state and no other.
TEST(OptionTable, FlagAndNumberRowsWriteOnlyTheirField) {
  using TRead = double (*)(const TOptionState&);
  // One value and its expected result serve a whole group of options. Reading every field as a
  // double lets flags, integers, floating-point and 64-bit fields share one table.
  struct TFieldGroup {
    const char* Value;
    double Expected;
    std::vector<std::pair<const char*, TRead>> Fields;
  };
  // The values are chosen to be told apart from what an untouched job holds. 0.375 is exactly
  // three eighths, so a float field gives the same number when widened to double and an exact
  // comparison is possible. The "0" group expects 1 because these two flags are set whatever
  // number they are given.
  const std::vector<TFieldGroup> groups = {
      {"",
       1,
       {{"dump", [](const TOptionState& s) -> double { return s.PacketDump; }},
        {"hex", [](const TOptionState& s) -> double { return s.HexDump; }},
        {"re", [](const TOptionState& s) -> double { return s.RateEmulation; }},
        {"loop_input", [](const TOptionState& s) -> double { return s.LoopInput; }},
        {"shortest", [](const TOptionState& s) -> double { return s.Shortest; }},
        {"intra", [](const TOptionState& s) -> double { return s.IntraOnly; }},
        {"vn", [](const TOptionState& s) -> double { return s.PerKind[AVMEDIA_TYPE_VIDEO].Disable; }},
        {"sameq", [](const TOptionState& s) -> double { return s.SameQuality; }},
        {"deinterlace", [](const TOptionState& s) -> double { return s.Deinterlace; }},
        {"psnr", [](const TOptionState& s) -> double { return s.DoPsnr; }},
        {"qphist", [](const TOptionState& s) -> double { return s.QpHistogram; }},
        {"force_fps", [](const TOptionState& s) -> double { return s.ForceFps; }},
        {"an", [](const TOptionState& s) -> double { return s.PerKind[AVMEDIA_TYPE_AUDIO].Disable; }},
        {"sn", [](const TOptionState& s) -> double { return s.PerKind[AVMEDIA_TYPE_SUBTITLE].Disable; }},
        {"isync", [](const TOptionState& s) -> double { return s.InputSync; }}}},
      {"0",
       1,
       {{"copyts", [](const TOptionState& s) -> double { return s.CopyTimestamps; }},
        {"xerror", [](const TOptionState& s) -> double { return s.ExitOnError; }}}},
      {"4321",
       4321,
       {{"loop_output", [](const TOptionState& s) -> double { return s.LoopOutput; }},
        {"vsync", [](const TOptionState& s) -> double { return s.VideoSyncMethod; }},
        {"async", [](const TOptionState& s) -> double { return s.AudioSyncMethod; }},
        {"vglobal", [](const TOptionState& s) -> double { return s.VideoGlobalHeader; }},
        {"programid", [](const TOptionState& s) -> double { return s.ProgramId; }},
        {"copyinkf", [](const TOptionState& s) -> double { return s.CopyInitialNonKeyframes; }},
        {"vframes", [](const TOptionState& s) -> double { return s.MaxFrames[flVideo]; }},
        {"aframes", [](const TOptionState& s) -> double { return s.MaxFrames[flAudio]; }},
        {"dframes", [](const TOptionState& s) -> double { return s.MaxFrames[flData]; }},
        {"vdt", [](const TOptionState& s) -> double { return s.VideoDiscard; }},
        {"dc", [](const TOptionState& s) -> double { return s.IntraDcPrecision; }},
        {"vol", [](const TOptionState& s) -> double { return s.AudioVolume; }},
        {"vc", [](const TOptionState& s) -> double { return s.VideoChannel; }},
        {"me_threshold", [](const TOptionState& s) -> double { return s.MeThreshold; }},
        {"top", [](const TOptionState& s) -> double { return s.TopFieldFirst; }},
        {"v", [](const TOptionState& s) -> double { return s.Verbose; }},
        {"ar", [](const TOptionState& s) -> double { return s.AudioSampleRate; }},
        {"ac", [](const TOptionState& s) -> double { return s.AudioChannels; }},
        {"fs", [](const TOptionState& s) -> double { return static_cast<double>(s.FileSizeLimit); }}}},
      {"0.375",
       0.375,
       {{"adrift_threshold", [](const TOptionState& s) -> double { return s.AudioDriftThreshold; }},
        {"dts_delta_threshold", [](const TOptionState& s) -> double { return s.DtsDeltaThreshold; }},
        {"aq", [](const TOptionState& s) -> double { return s.AudioQScale; }},
        {"muxdelay", [](const TOptionState& s) -> double { return s.MuxMaxDelay; }},
        {"muxpreload", [](const TOptionState& s) -> double { return s.MuxPreload; }}}},
  };
  // Supplies the expected value of each field that the option under test must leave alone, so no
  // defaults have to be written out here.
  const TPreparedJob untouched;
  for (const TFieldGroup& group : groups) {
    for (const auto& [name, read] : group.Fields) {
      SCOPED_TRACE(std::string(name) + "=" + group.Value);
      TPreparedJob job;
      EXPECT_EQ(RaisedMessage([&] { job.SetOption(name, group.Value); }), "");
      // Reads all listed fields after each single option, not just its own, which exposes a row
      // wired to the wrong field. Names are compared as text because two equal literals need not
      // share an address.
      for (const TFieldGroup& other : groups)
        for (const auto& [otherName, otherRead] : other.Fields)
          EXPECT_EQ(otherRead(job.Options()),
                    std::string_view(otherName) == name ? group.Expected : otherRead(untouched.Options()))
              << otherName;
    }
  }
}

TEST(OptionTable, OptionTextSkipsAndStreamOptions) {
  // The block holds lines that are skipped in both modes, then codec names and a frame size that
  // only count when stream options are included.
  const std::string block =
      "newvideo\nnewaudio\nnewsubtitle\napre=nosuch\nvpre=nosuch\nspre=nosuch\nvfilters=a\nvf=b\n"
      "acodec=mp2\nvcodec=mpeg4\nscodec=ass\ns=vga";
  for (const bool includeStreamOptions : {false, true}) {
    SCOPED_TRACE(includeStreamOptions);
    TPreparedJob job;
    // Applied, the new-stream lines would fail for want of an output file and the presets for want of a file.
    EXPECT_EQ(RaisedMessage([&] { job.ApplyOptionText(block, includeStreamOptions); }), "");
    // Both spellings of the video filter option are skipped in either mode, so the field stays
    // empty even when stream options are included.
    EXPECT_EQ(job.Options().VideoFilters, "");
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_AUDIO].CodecName, includeStreamOptions ? "mp2" : "");
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].CodecName, includeStreamOptions ? "mpeg4" : "");
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_SUBTITLE].CodecName, includeStreamOptions ? "ass" : "");
    // The frame size belongs to the stream options too: "vga" gives a width of 640 when they are
    // included and leaves 0 otherwise.
    EXPECT_EQ(job.Options().FrameWidth, includeStreamOptions ? 640 : 0);
  }
}

TEST(LibraryOptions, GenericFallback) {
  TPreparedJob job;
  // The first letter names the kind when the full name is unknown.
  EXPECT_TRUE(job.SetLibraryOption("vb", "500000"));
  EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "b"), 500000);
  EXPECT_TRUE(job.SetLibraryOptionInt("g", 7));
  EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "g"), 7);
  EXPECT_TRUE(job.SetLibraryOption("packetsize", "2048"));
  // This name belongs to the container format and not to a codec, so the value has to arrive in
  // the format context.
  EXPECT_EQ(job.LibraryOptionContexts().Format()->packet_size, 2048u);
  EXPECT_FALSE(job.SetLibraryOption("nosuchoption", "1"));
  // A blank value is refused, like the text further down; the 7 set earlier must survive both,
  // which the encoder copy at the end confirms.
  EXPECT_FALSE(job.SetLibraryOption("g", " "));
  TLogCapture::Clear();
  EXPECT_FALSE(job.SetLibraryOption("g", "abc"));
  EXPECT_TRUE(TLogCapture::Contains("Invalid value \"abc\" for option \"g\""));
  // Unknown options and refused values are no error for the table; each name nothing applies is named in
  // one warning.
  EXPECT_EQ(RaisedMessage([&] { job.SetOption("nosuchoption", "1"); }), "");
  EXPECT_EQ(RaisedMessage([&] { job.SetOption("frob", "1"); }), "");
  // "frob" is set a second time with another value, so that the count below can show that the
  // warning is tied to the name and not to each call.
  job.SetOption("frob", "2");
  const std::vector<std::string> lines = TLogCapture::Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("Option \"frob\" is known to no codec or format and is ignored") !=
                                   std::string::npos;
                          }),
            1);
  EXPECT_FALSE(TLogCapture::Contains("Option \"g\" is known to no")) << "a refused value is no unknown option";

  // Copies honour the flags the caller names.
  TCodecContextPtr decoder(av::avcodec_alloc_context3(nullptr));
  TCodecContextPtr encoder(av::avcodec_alloc_context3(nullptr));
  TLibraryOptionContexts& contexts = job.LibraryOptionContexts();
  // Both copies read the same source context and differ only in the flags. The group size is an
  // encoding option, so the decoder keeps its own value while the encoder receives the 7.
  CopyLibraryOptions(contexts, decoder.get(), contexts.Codec(AVMEDIA_TYPE_VIDEO), kOptionDecoding | kOptionVideo);
  CopyLibraryOptions(contexts, encoder.get(), contexts.Codec(AVMEDIA_TYPE_VIDEO), kOptionEncoding | kOptionVideo);
  EXPECT_NE(decoder->gop_size, 7);
  EXPECT_EQ(encoder->gop_size, 7);
  // The bitrate set as "vb" at the start of the test travels all the way into the encoder context.
  EXPECT_EQ(encoder->bit_rate, 500000);
}

TEST(LibraryOptions, PrivateEncoderOptionsReachTheOpenCall) {
  TPreparedJob job;
  job.SetOption("vcodec", "libx264");
  // Options private to an encoder are kept as text with their kind, to be handed over when an
  // encoder is opened.
  EXPECT_TRUE(job.SetLibraryOption("preset", "veryfast"));
  EXPECT_TRUE(job.SetLibraryOption("profile", "main"));  // refused by the generic profile, taken by libx264
  // "maybe" is not a valid value for this switch, so it is refused at once and not kept. That is
  // why the list below holds two entries and not three.
  EXPECT_FALSE(job.SetLibraryOption("8x8dct", "maybe"));
  const std::vector<TKeptOption>& kept = job.LibraryOptionContexts().KeptOptions();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Kind, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(kept[0].Value, "veryfast");

  // Opens a new context for each call, because a context that has been opened cannot serve for
  // another codec. Size, pixel format and time base are the minimum an encoder needs to open.
  const auto openWith = [&](const char* codecName) {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(codecName);
    TCodecContextPtr context(av::avcodec_alloc_context3(codec));
    context->width = 64;
    context->height = 48;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 25};
    return job.OpenCodec(context.get(), codec, kOptionEncoding);
  };
  TLogCapture::Clear();
  EXPECT_GE(openWith("mpeg4"), 0);
  // Opening the same encoder a second time must not repeat the warning about the unused option;
  // the count below expects exactly one line.
  EXPECT_GE(openWith("mpeg4"), 0);
  int warnings = 0;
  for (const std::string& line : TLogCapture::Lines())
    warnings += line.find("Option \"preset\" is not used by mpeg4") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  // The earlier opens with another encoder have not used up the kept options, so they are still
  // there for libx264.
  EXPECT_GE(openWith("libx264"), 0);
  EXPECT_FALSE(TLogCapture::Contains("is not used by libx264"));
  // A value the encoder refuses when it opens shows that the kept text is what reaches it.
  EXPECT_TRUE(job.SetLibraryOption("preset", "nosuchspeed"));
  // Unlike the switch above, an unknown preset name is accepted when it is set, and the error
  // shows only when the encoder opens.
  EXPECT_LT(openWith("libx264"), 0);
}

}  // namespace
}  // namespace zephrion::test
