// Opening inputs: format and decoder choice, probe failures, program selection, the start seek and what
// an input copies into the option state.
#include <gtest/gtest.h>

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

TEST(InputFiles, RefusedOpens) {
  TScratchFolder folder;
  // The letter A is 0x41, so the file holds no transport stream sync byte (0x47). The forced
  // mpegts format can open it but finds no streams to describe.
  folder.Write("bad.ts", std::string(3000, 'A'));
  struct TCase {
    std::vector<std::pair<std::string, std::string>> Options;
    std::string FileName;
    std::string LastError;
  };
  // The cases fail at successive points: opening the file, probing it, choosing the program, and
  // looking up the decoder by name. The last two differ in that "nosuch" doesn't exist, while
  // "h264" does but is a video decoder asked for as audio.
  const std::vector<TCase> cases = {
      {{}, folder.Name("missing.avi"), folder.Name("missing.avi") + ": No such file or directory"},
      {{{"f", "mpegts"}}, folder.Name("bad.ts"), folder.Name("bad.ts") + ": could not find codec parameters"},
      {{{"f", "lavfi"}, {"programid", "7"}}, "testsrc2=duration=1", "Specified program id not found"},
      {{{"vcodec", "nosuch"}}, TestMediaPath(TTestClip::Mp4H264Aac), "Unknown decoder 'nosuch'"},
      {{{"acodec", "h264"}}, TestMediaPath(TTestClip::Mp4H264Aac), "Invalid decoder type 'h264'"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FileName);
    TPreparedJob job;
    // A value other than the default, so that the 0 expected after the failed open shows a real
    // reset.
    job.SetOption("vc", "3");
    for (const auto& [name, value] : test.Options) job.SetOption(name, value);
    EXPECT_FALSE(job.OpenInputFile(test.FileName));
    EXPECT_EQ(job.GetLastError(), test.LastError);
    EXPECT_EQ(job.InputFileCount(), 0);
    // The failed open releases what it would have consumed.
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "");
    EXPECT_EQ(job.Options().PerKind[AVMEDIA_TYPE_AUDIO].CodecName, "");
    EXPECT_EQ(job.Options().VideoChannel, 0);
  }
}

TEST(InputFiles, ProbeFailureIsLoggedAndIgnoredWhenQuiet) {
  TScratchFolder folder;
  folder.Write("bad.ts", std::string(3000, 'A'));
  TPreparedJob job;
  job.SetOption("f", "mpegts");
  TLogCapture::Clear();
  EXPECT_FALSE(job.OpenInputFile(folder.Name("bad.ts")));
  EXPECT_TRUE(TLogCapture::Contains(folder.Name("bad.ts") + ": could not find codec parameters"));
  // At verbosity -1 the same probe failure no longer refuses the file, so the open succeeds on the
  // input that was just turned down.
  job.SetVerbose(-1);
  // Given anew, so that the second open doesn't depend on the format outlasting the failed one.
  job.SetOption("f", "mpegts");
  EXPECT_TRUE(job.OpenInputFile(folder.Name("bad.ts")));
}

TEST(InputFiles, UnknownInputFormatRaises) {
  TPreparedJob job;
  job.SetOption("f", "nosuchformat");
  // Unlike the refusals above, which return false and set the last error, an unknown format
  // raises. It does so before the file matters: the message speaks of the format although "x" is
  // no real input.
  EXPECT_EQ(RaisedMessage([&] { job.OpenInputFile("x"); }), "Unknown input format: \"nosuchformat\"");
  EXPECT_EQ(job.InputFileCount(), 0);
}

TEST(InputFiles, InputPropertiesReachTheOptionState) {
  TPreparedJob job;
  // Chosen to differ from the source's 320x240, so the checks can tell a size copied from the
  // input from one left over from the options.
  job.SetOption("s", "32x32");
  job.SetOption("vcodec", "rawvideo");
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=320x240:rate=30000/1001:duration=1")) << job.GetLastError();
  // A reference to the live state, not a snapshot: the checks after the second open and after the
  // crop read the updated values through it.
  const TOptionState& s = job.Options();
  EXPECT_EQ(s.FrameWidth, 320);
  EXPECT_EQ(s.FrameHeight, 240);
  // 320 / 240 is 4:3, the shape of the picture when its pixels are square.
  EXPECT_FLOAT_EQ(s.FrameAspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(s.FrameRate.num, 30000);
  EXPECT_EQ(s.FrameRate.den, 1001);
  EXPECT_EQ(s.FramePixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(s.FormatName, "");
  EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "");
  ASSERT_EQ(job.InputFile(0).Streams.size(), 1u);
  ASSERT_NE(job.InputFile(0).Streams[0].Codec, nullptr);
  EXPECT_STREQ(job.InputFile(0).Streams[0].Codec->name, "rawvideo");
  EXPECT_EQ(job.InputFile(0).Streams[0].CodecContext->width, 320);

  ASSERT_TRUE(OpenLavfi(job, "sine=frequency=1000:sample_rate=22050:duration=1"));
  EXPECT_EQ(s.AudioSampleRate, 22050);
  EXPECT_EQ(s.AudioChannels, 1);
  // Compared with the decoder's own format instead of a fixed one, as the format the lavfi source
  // delivers is not what this test is about.
  EXPECT_EQ(s.AudioSampleFormat, job.InputFile(1).Streams[0].CodecContext->sample_fmt);
  EXPECT_EQ(job.InputFileCount(), 2);
  // Crops given after the input apply to its size.
  job.SetOption("croptop", "40");
  // 240 - 40 = 200: the height still comes from the first input, since opening the audio input in
  // between did not disturb it.
  EXPECT_EQ(s.FrameHeight, 200);
}

TEST(InputFiles, StartTimeSeeksAndOffsetsTheInput) {
  const std::string clip = TestMediaPath(TTestClip::Mp4H264Aac);
  {
    TPreparedJob job;
    job.SetOption("ss", "1");
    ASSERT_TRUE(job.OpenInputFile(clip)) << job.GetLastError();
    const int64_t fileStart = job.InputFile(0).Context->start_time;
    EXPECT_EQ(job.Options().StartTime, 0);
    // Times are in microseconds. The offset takes off the seek second and the file's own start, so
    // the output begins near zero: a file starting at 0 gives -1000000, one starting at 23000
    // gives -1023000. An unknown start counts as 0.
    EXPECT_EQ(job.InputTsOffsetOf(0), -(1000000 + (fileStart == AV_NOPTS_VALUE ? 0 : fileStart)));
    EXPECT_GT(job.GetTotalDuration(), 1900000);
  }
  {
    TPreparedJob job;
    job.SetOption("ss", "1");
    job.SetOption("itsoffset", "2");
    job.SetOption("copyts", "");
    ASSERT_TRUE(job.OpenInputFile(clip));
    // With copyts the seek is not taken out of the timestamps, so just the two seconds of
    // itsoffset remain, where the first block had a negative offset.
    EXPECT_EQ(job.InputTsOffsetOf(0), 2000000);
  }
}

TEST(InputFiles, ProgramSelection) {
  TClipSpec spec;
  spec.FileName = "engine_two_programs.ts";
  spec.VideoCodec = "mpeg2video";
  spec.AudioCodec = "mp2";
  spec.Seconds = 1;
  spec.Programs = 2;
  const std::string clip = GenerateClip(spec);
  int secondProgram = 0;
  {
    TPreparedJob job;
    ASSERT_TRUE(job.OpenInputFile(clip));
    ASSERT_GE(job.InputFile(0).Context->nb_programs, 2u);
    // The id is read back from the file, so the test needs no knowledge of how the muxer numbers
    // programs. It is kept as a plain number because this job closes its input at the end of the
    // block.
    secondProgram = job.InputFile(0).Context->programs[1]->id;
  }
  TPreparedJob job;
  job.SetProgramId(secondProgram);
  ASSERT_TRUE(job.OpenInputFile(clip)) << job.GetLastError();
  // The id is used up by the open and does not carry over to a further input.
  EXPECT_EQ(job.Options().ProgramId, 0);
  const AVFormatContext* context = job.InputFile(0).Context.get();
  const AVProgram* chosen = context->programs[1];
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    bool inChosen = false;
    for (unsigned k = 0; k < chosen->nb_stream_indexes; ++k) inChosen = inChosen || chosen->stream_index[k] == i;
    // Checked in both directions: a stream outside the chosen program must be discarded and one
    // inside it must not be. If the program lists streams 2 and 3, streams 0 and 1 are the
    // discarded ones.
    EXPECT_EQ(context->streams[i]->discard == AVDISCARD_ALL, !inChosen) << "stream " << i;
  }
  EXPECT_EQ(context->programs[0]->discard, AVDISCARD_ALL);
}

TEST(InputFiles, FindCodecByName) {
  TPreparedJob job;
  // Left unset on purpose of the check below: the call with an empty name must itself write
  // AV_CODEC_ID_NONE.
  AVCodecID id;
  const AVCodec* codec;
  // An empty name is no error but means that no codec was asked for. The flag passed as true
  // selects encoders, as the wording of the messages below shows.
  EXPECT_TRUE(job.FindCodecByName("", AVMEDIA_TYPE_VIDEO, 0, true, id, codec));
  EXPECT_EQ(id, AV_CODEC_ID_NONE);
  EXPECT_FALSE(job.FindCodecByName("nosuch", AVMEDIA_TYPE_VIDEO, 0, true, id, codec));
  EXPECT_EQ(job.GetLastError(), "Unknown encoder 'nosuch'");
  // The mp2 encoder exists but is an audio one, so the complaint is about its type and not its
  // name.
  EXPECT_FALSE(job.FindCodecByName("mp2", AVMEDIA_TYPE_VIDEO, 0, true, id, codec));
  EXPECT_EQ(job.GetLastError(), "Invalid encoder type 'mp2'");
  // The native Vorbis encoder is experimental; libvorbis is the standard one for the same id.
  EXPECT_FALSE(job.FindCodecByName("vorbis", AVMEDIA_TYPE_AUDIO, FF_COMPLIANCE_NORMAL, true, id, codec));
  EXPECT_EQ(job.GetLastError(),
            "encoder 'vorbis' is experimental and might produce bad results.\r\nAdd '-strict experimental' if you "
            "want to use it.\r\nOr use the non experimental encoder 'libvorbis'.");
  EXPECT_TRUE(job.FindCodecByName("vorbis", AVMEDIA_TYPE_AUDIO, FF_COMPLIANCE_EXPERIMENTAL, true, id, codec));
  EXPECT_EQ(id, AV_CODEC_ID_VORBIS);
  // Once experimental codecs are allowed, the name is taken literally and is not swapped for
  // libvorbis, although both serve the same id.
  EXPECT_STREQ(codec->name, "vorbis");
}

}  // namespace
}  // namespace zephrion::test
