// Option presets (built-in and files) and disc targets.
#include <gtest/gtest.h>

#include "engine/PresetTable.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Checks how a preset or a disc target spreads its settings: into the job's option state, into the
// library codec contexts, and into a list of kept options. The helpers read the last two back by
// name, so a test can set options on a fresh job and compare the result without running a
// conversion. Order matters throughout: the video codec is chosen before the preset, and an input
// or frame rate is given before the target that depends on it. Some tests go further and open the
// output, and the encoder too, to see that the settings arrive there.
const TKeptOption* Kept(TCustomFFmpeg& job, const std::string& name) {
  for (const TKeptOption& option : job.LibraryOptionContexts().KeptOptions())
    if (option.Name == name) return &option;
  return nullptr;
}

// Search flags of 0 limit the lookup to the context itself. A failed lookup is recorded but does
// not stop the test, and the caller then gets 0.
int64_t CodecOptionInt(TCustomFFmpeg& job, AVMediaType kind, const char* name) {
  int64_t value = 0;
  EXPECT_GE(av::av_opt_get_int(job.LibraryOptionContexts().Codec(kind), name, 0, &value), 0);
  return value;
}

TEST(Presets, CodecSpecificNameIsFoundInAnyCase) {
  for (const char* name : {"default", "DEFAULT"}) {
    SCOPED_TRACE(name);
    TPreparedJob job;
    // The preset name "default" is looked up for the codec in force, so the codec has to be set
    // first.
    job.SetOption("vcodec", "libx264");
    job.SetOption("vpre", name);
    EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "g"), 250);
    EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "bf"), 3);
    // This option is read from the kept list instead of the codec context. The assertion also
    // guards the dereference on the next line.
    ASSERT_NE(Kept(job, "me_method"), nullptr);
    EXPECT_EQ(Kept(job, "me_method")->Value, "hex");
  }
}

TEST(Presets, Failures) {
  TScratchFolder folder;
  // The blank line is skipped, so the error quotes "=5", which has no option name.
  folder.Write("syntax.ffpreset", "g=12\n\n=5\n");
  // Surrounding blanks and the carriage return are trimmed: g becomes 12, and the message quotes
  // the bad line without its line ending.
  folder.Write("unknown.ffpreset", "  g=12  \r\nnosuchoption=3\r\n");
  folder.Write("empty.ffpreset", "");
  const std::vector<std::array<std::string, 3>> cases = {
      {"vpre", "nosuch", "Preset \"nosuch\" not found"},
      {"fpre", folder.Name("missing.ffpreset"), "Preset \"" + folder.Name("missing.ffpreset") + "\" not found"},
      {"fpre", folder.Name("syntax.ffpreset"), folder.Name("syntax.ffpreset") + ": Invalid syntax: \"=5\""},
      {"fpre", folder.Name("unknown.ffpreset"),
       folder.Name("unknown.ffpreset") +
           ": Invalid option or argument: \"nosuchoption=3\", parsed as \"nosuchoption\" = \"3\""},
      {"fpre", folder.Name("empty.ffpreset"), ""},
  };
  // An empty expected message means nothing was raised, so an empty preset file is valid.
  for (const auto& [option, value, message] : cases) {
    SCOPED_TRACE(value);
    TPreparedJob job;
    job.SetOption("vcodec", "libx264");
    EXPECT_EQ(RaisedMessage([&] { job.SetOption(option, value); }), message);
  }
  // Lines before the failing one stay applied.
  TPreparedJob job;
  EXPECT_NE(RaisedMessage([&] { job.ApplyPreset("fpre", folder.Name("unknown.ffpreset")); }), "");
  EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "g"), 12);
}

TEST(Presets, FileSetsCodecsAndOptions) {
  TScratchFolder folder;
  // The upper-case key shows that codec lines match in any case. They end up in the option state,
  // while g goes to the codec context.
  folder.Write("mine.ffpreset", "VCODEC=mpeg4\nacodec=mp2\ng=33\n");
  TPreparedJob job;
  job.SetOption("fpre", folder.Name("mine.ffpreset"));
  EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "mpeg4");
  EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_AUDIO].CodecName, "mp2");
  EXPECT_EQ(CodecOptionInt(job, AVMEDIA_TYPE_VIDEO, "g"), 33);
  // Option text blocks leave presets to the encoder component.
  EXPECT_EQ(RaisedMessage([&] { job.ApplyOptionText("vpre=nosuch", true); }), "");
}

// Every built-in preset is accepted line by line and opens the installed libx264.
TEST(Presets, EveryBuiltInPresetOpensLibx264) {
  // Pins the size of the built-in table, so adding or removing a preset means changing this
  // number.
  ASSERT_EQ(BuiltInPresetNames().size(), 36u);
  for (const std::string& name : BuiltInPresetNames()) {
    SCOPED_TRACE(name);
    TPreparedJob job;
    job.SetOption("vcodec", "libx264");
    ASSERT_EQ(RaisedMessage([&] { job.SetOption("vpre", name); }), "");
    // There is no input file to take a picture size or rate from, so both are given here.
    // Disabling audio leaves the video stream as entry 0, and the null format writes no media.
    job.SetOption("s", "320x240");
    job.SetOption("r", "25");
    job.SetOption("an", "");
    job.SetOption("f", "null");
    ASSERT_EQ(job.OpenOutputFile("-", false), 1) << job.GetLastError();
    TOutputStreamEntry& video = job.OutputFile(0).Streams.at(0);
    // Cleared just before the encoder opens, so that only messages logged while opening it are
    // searched.
    TLogCapture::Clear();
    EXPECT_GE(job.OpenCodec(video.CodecContext.get(), video.Codec, kOptionEncoding), 0);
    EXPECT_FALSE(TLogCapture::Contains("is not used by libx264"));
  }
}

// The profile libx264 chose, from the sequence parameter set of its global header (Annex B start code,
// NAL header, profile_idc).
int ChosenProfile(const AVCodecContext* context) {
  const uint8_t* data = context->extradata;
  // The bound keeps data[i + 4] inside the buffer. For 00 00 00 01 67 42 followed by more bytes,
  // the match is at i = 1: 0x67 & 0x1f is 7, a sequence parameter set, and 0x42 is returned as 66.
  // A four-byte start code is thus found through its last three bytes.
  for (int i = 0; i + 5 < context->extradata_size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1f) == 7) return data[i + 4];
  // No valid profile is negative, so a missing parameter set fails the comparison.
  return -1;
}

TEST(Presets, BaselineAndLosslessMeanWhatTheySay) {
  // The numbers are profile_idc values from the H.264 standard: 66 Baseline, 77 Main, 100 High and
  // 244 High 4:4:4 Predictive, which x264 needs for lossless coding.
  const std::vector<std::pair<std::string, int>> cases = {
      {"baseline", 66}, {"ipod320", 66}, {"main", 77}, {"default", 100}, {"lossless_ultrafast", 244}};
  for (const auto& [name, profile] : cases) {
    SCOPED_TRACE(name);
    TPreparedJob job;
    job.SetOption("vcodec", "libx264");
    job.SetOption("vpre", name);
    // Asks for global headers, because ChosenProfile looks for the parameter set in extradata and
    // not in packets.
    job.SetOption("vglobal", "1");
    job.SetOption("s", "320x240");
    job.SetOption("an", "");
    job.SetOption("f", "null");
    ASSERT_EQ(job.OpenOutputFile("-", false), 1) << job.GetLastError();
    TOutputStreamEntry& video = job.OutputFile(0).Streams.at(0);
    ASSERT_GE(job.OpenCodec(video.CodecContext.get(), video.Codec, kOptionEncoding), 0);
    EXPECT_EQ(ChosenProfile(video.CodecContext.get()), profile);
    // Baseline has no B-frames, so the encoder context must not ask for them either.
    if (profile == 66) {
      EXPECT_EQ(video.CodecContext->max_b_frames, 0);
    }
  }
}

TEST(Targets, SettingsOfEachTarget) {
  struct TCase {
    const char* Target;
    int Width, Height, RateNum, RateDen;
    const char* Format;
    // Empty for the DV targets, which name no codecs and leave that choice to the output format.
    const char* VideoCodec;
    const char* AudioCodec;
    int SampleRate;
    // A value of -1 means the target leaves the pixel format unset; the DV targets each pick one.
    int PixelFormat;
  };
  const std::vector<TCase> cases = {
      {"pal-dvd", 720, 576, 25, 1, "dvd", "mpeg2video", "ac3", 48000, -1},
      {"ntsc-vcd", 352, 240, 30000, 1001, "vcd", "mpeg1video", "mp2", 44100, -1},
      {"pal-svcd", 480, 576, 25, 1, "svcd", "mpeg2video", "mp2", 44100, -1},
      {"film-dv", 720, 480, 24000, 1001, "dv", "", "", 48000, AV_PIX_FMT_YUV411P},
      {"pal-dv", 720, 576, 25, 1, "dv", "", "", 48000, AV_PIX_FMT_YUV420P},
      {"ntsc-dv50", 720, 480, 30000, 1001, "dv", "", "", 48000, AV_PIX_FMT_YUV422P},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Target);
    TPreparedJob job;
    // Set before the target to show that the target replaces it: every case ends with two
    // channels.
    job.SetOption("ac", "1");
    ASSERT_EQ(RaisedMessage([&] { job.SetOption("target", test.Target); }), "");
    const TOptionState& s = job.Options();
    EXPECT_EQ(s.FrameWidth, test.Width);
    EXPECT_EQ(s.FrameHeight, test.Height);
    EXPECT_EQ(s.FrameRate.num, test.RateNum);
    EXPECT_EQ(s.FrameRate.den, test.RateDen);
    EXPECT_EQ(s.FormatName, test.Format);
    EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].CodecName, test.VideoCodec);
    EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_AUDIO].CodecName, test.AudioCodec);
    EXPECT_EQ(s.AudioSampleRate, test.SampleRate);
    EXPECT_EQ(s.AudioChannels, 2);
    EXPECT_EQ(s.FramePixelFormat, test.PixelFormat);
  }
  // With no input open there is no aspect ratio to take over, so the target falls back to 4:3,
  // about 1.333, and logs that.
  TPreparedJob vcd;
  TLogCapture::Clear();
  vcd.SetOption("target", "ntsc-vcd");
  EXPECT_FLOAT_EQ(vcd.Options().MuxPreload, 0.44f);
  EXPECT_FLOAT_EQ(vcd.Options().FrameAspectRatio, 4.0f / 3.0f);
  EXPECT_TRUE(TLogCapture::Contains("Assuming 4:3 for aspect ratio"));
  // Rate limits and the picture group length are codec options, so they are read from the codec
  // context and not from the option state.
  EXPECT_EQ(CodecOptionInt(vcd, AVMEDIA_TYPE_VIDEO, "minrate"), 1150000);
  EXPECT_EQ(CodecOptionInt(vcd, AVMEDIA_TYPE_VIDEO, "g"), 18);
}

TEST(Targets, DvdOutputCarriesTheSettings) {
  TScratchFolder folder;
  TPreparedJob job;
  // The input is opened before the target is set, so its aspect ratio is already known by then.
  ASSERT_TRUE(job.OpenInputFile(TestMediaPath(TTestClip::Mp4H264Aac)));
  job.SetOption("target", "pal-dvd");
  // The input's own aspect stays.
  EXPECT_FLOAT_EQ(job.Options().FrameAspectRatio, 4.0f / 3.0f);
  ASSERT_EQ(job.OpenOutputFile(folder.Name("disc.vob"), false), 1) << job.GetLastError();
  TOutputFileEntry& file = job.OutputFile(0);
  ASSERT_EQ(file.Streams.size(), 2u);
  // From here the values come from the contexts built for the output, which shows that the
  // target's options were carried over when the file was opened.
  const AVCodecContext* video = file.Streams[0].CodecContext.get();
  const AVCodecContext* audio = file.Streams[1].CodecContext.get();
  EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG2VIDEO);
  EXPECT_EQ(video->width, 720);
  EXPECT_EQ(video->height, 576);
  EXPECT_EQ(video->bit_rate, 6000000);
  EXPECT_EQ(video->rc_max_rate, 9000000);
  EXPECT_EQ(video->gop_size, 15);
  EXPECT_EQ(audio->codec_id, AV_CODEC_ID_AC3);
  EXPECT_EQ(audio->bit_rate, 448000);
  EXPECT_EQ(audio->sample_rate, 48000);
  int64_t muxRate = 0;
  // The mux rate is a private option of the muxer, hence the lookup on priv_data instead of the
  // format context.
  ASSERT_GE(av::av_opt_get_int(file.Context->priv_data, "muxrate", 0, &muxRate), 0);
  EXPECT_EQ(muxRate, 10080000);
  EXPECT_EQ(file.Context->packet_size, 2048u);
}

// A target without a norm prefix takes its norm from the frame rate, here either that of the input
// or the one set by option. With neither, it raises an error.
TEST(Targets, AutomaticNorm) {
  struct TCase {
    const char* Rate;  // "" leaves the frame rate unset
    bool WithInput;
    const char* Target;
    std::string Message;
    // Zero skips the height check, for the cases that raise an error.
    int Height;  // 576 PAL, 480 NTSC
    const char* Logged;
  };
  const std::vector<TCase> cases = {
      {"", false, "dvd", "frame_rate is invalid.", 0, ""},
      {"25", false, "dvd", "", 576, "Assuming PAL for target."},
      {"30000/1001", false, "dvd", "", 480, "Assuming NTSC for target."},
      {"30", false, "dvd", "", 480, "Assuming NTSC for target."},  // the default norm
      {"30", true, "dvd", "", 576, "Assuming PAL for target."},    // the input runs at 25
      {"30", false, "cd", "Unknown target type", 0, "Assuming NTSC for target."},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.Rate) + " " + test.Target);
    TPreparedJob job;
    if (test.WithInput) {
      ASSERT_TRUE(job.OpenInputFile(TestMediaPath(TTestClip::Mp4H264Aac)));
    }
    // An empty rate is not passed on at all, since the case is about an option that was never set.
    if (*test.Rate != '\0') job.SetOption("r", test.Rate);
    TLogCapture::Clear();
    EXPECT_EQ(RaisedMessage([&] { job.SetOption("target", test.Target); }), test.Message);
    if (test.Height != 0) {
      EXPECT_EQ(job.Options().FrameHeight, test.Height);
    }
    // The norm is settled before the type is checked, so the unknown type "cd" still logs its NTSC
    // choice and then fails.
    if (*test.Logged != '\0') {
      EXPECT_TRUE(TLogCapture::Contains(test.Logged));
    }
  }
}

}  // namespace
}  // namespace zephrion::test
