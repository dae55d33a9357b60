// Creating outputs: format choice, which streams exist, encoder settings, metadata, the file on disk and
// join mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/LibraryErrors.h"
#include "media/LibraryLookups.h"
#include "media/UnicodeIO.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// The tests open an input, either a generated graph or a test clip, set options, call
// OpenOutputFile and then inspect the resulting streams, the last error and the disk. Options for
// the new streams have to be set before that call, because creating a stream uses them up and
// resets them. The call returns the number of output entries it made, or -1 with the reason in
// GetLastError. The scratch folder is declared before the job, so it outlives the job that writes
// into it.
const char kVideoGraph[] = "testsrc2=size=320x240:rate=25:duration=1";
// The rate of 44100 matters to the audio test: libopus does not offer it, while mp2 does.
const char kToneGraph[] = "sine=frequency=1000:sample_rate=44100:duration=1";

// Keeps the order of the streams in the output, so comparing the result checks the order as well
// as the kinds.
std::vector<AVMediaType> StreamKinds(TCustomFFmpeg& job, int file) {
  std::vector<AVMediaType> kinds;
  for (const TOutputStreamEntry& stream : job.OutputFile(file).Streams)
    kinds.push_back(stream.CodecContext->codec_type);
  return kinds;
}

TEST(OutputFiles, RefusedFormats) {
  TScratchFolder folder;
  struct TCase {
    const char* Format;
    std::string FileName;
    std::string LastError;
  };
  // An empty format leaves the choice to the file extension; otherwise the named format is used
  // and the extension does not rescue a bad name. The missing-folder row builds its message from
  // the system error code, so it follows the library's wording. The last row needs a name with a
  // number pattern, which "chunk.webm" lacks.
  const std::vector<TCase> cases = {
      {"", folder.Name("out.nosuchext"),
       "Unable to find a suitable output format for '" + folder.Name("out.nosuchext") + "'"},
      {"nosuch", folder.Name("out.avi"), "Requested output format 'nosuch' is not a suitable output format"},
      {"ffm", folder.Name("out.ffm"), "Requested output format 'ffm' is not a suitable output format"},
      {"", folder.Name("missing/out.avi"), LibraryErrorText(folder.Name("missing/out.avi"), AVERROR(ENOENT))},
      {"webm_chunk", folder.Name("chunk.webm"), folder.Name("chunk.webm") + ": Number syntax expected in filename"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FileName);
    TPreparedJob job;
    job.SetOption("f", test.Format);
    EXPECT_EQ(job.OpenOutputFile(test.FileName, false), -1);
    EXPECT_EQ(job.GetLastError(), test.LastError);
    EXPECT_EQ(job.OutputFileCount(), 0);
    // A refused output must leave nothing behind on the disk.
    EXPECT_FALSE(std::filesystem::exists(test.FileName));
  }
}

// An input is never written: every name of the input file is refused as an output before anything is
// opened, and so are the run's own files (two-pass log, video statistics) under an input's name.
TEST(OutputFiles, AnInputIsNeverWritten) {
  // The folder becomes the current one because "./clip-0.log" and "file:clip-0.log" are relative
  // and have to lead to the input.
  TScratchFolder folder(TScratchFolder::TUse::AsCurrentFolder);
  // The original bytes are kept so that the end of the test can show the input unchanged after all
  // the attempts.
  const std::string source = ReadBytes(TestMediaPath(TTestClip::AviMpeg4Mp3));
  folder.Write("clip-0.log", source);  // also the first pass log of the prefix "clip"
  const std::string input = folder.Name("clip-0.log");
  // The two links carry other names but lead to the same file, so comparing names as text would
  // not recognise them.
  std::filesystem::create_symlink(input, folder.Name("link.avi"));
  std::filesystem::create_hard_link(input, folder.Name("hard.avi"));
  for (const std::string& output :
       {input, std::string("./clip-0.log"), std::string("file:clip-0.log"), std::string("sub/../clip-0.log"),
        folder.Name("link.avi"), folder.Name("hard.avi")}) {
    SCOPED_TRACE(output);
    // "sub" has to exist, or the path "sub/../clip-0.log" would not resolve. Creating it again on
    // later rounds is no error.
    std::filesystem::create_directories(folder.Name("sub"));
    TPreparedJob job;
    ASSERT_TRUE(job.OpenInputFile(input)) << job.GetLastError();
    // The extension "log" suggests no output format, so the format is named to let the call get as
    // far as the comparison with the input.
    job.SetOption("f", "avi");
    EXPECT_EQ(job.OpenOutputFile(output, false), -1);
    EXPECT_EQ(job.GetLastError(), "Cannot write " + LocalFileName(output) + ": it is the input file " + input +
                                      " (an input is never overwritten)");
    EXPECT_EQ(job.OutputFileCount(), 0);
  }
  // Here the output itself has a harmless name. With the prefix "clip", the first pass writes
  // "clip-0.log", which is the input; the second case points the statistics file straight at it.
  const std::vector<std::vector<TArg>> runFiles = {{{"pass", "1"}, {"passlogfile", folder.Name("clip")}},
                                                   {{"vstats_file", input}}};
  for (const std::vector<TArg>& options : runFiles) {
    SCOPED_TRACE(options.front().Name);
    std::vector<TArg> args{{"i", input}, {"vcodec", "mpeg4"}};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back({"o", folder.Name("out.avi")});
    TPreparedJob job;
    Configure(job, args);
    const TRunOutcome outcome = RunInline(job);
    EXPECT_FALSE(outcome.FinishedOk);
    // Only the end of the message is compared, since the part before it names a file that the run
    // derives itself.
    EXPECT_NE(outcome.ErrorMessage.find(": it is the input file " + input), std::string::npos) << outcome.ErrorMessage;
  }
  EXPECT_EQ(ReadBytes(input), source);
}

TEST(OutputFiles, StreamsFollowInputsAndDisableFlags) {
  TScratchFolder folder;
  struct TCase {
    TTestClip Input;
    std::vector<std::pair<std::string, std::string>> Options;
    std::vector<AVMediaType> Kinds;
  };
  const std::vector<TCase> cases = {
      {TTestClip::Mp4H264Aac, {}, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}},
      {TTestClip::Mp4H264Aac, {{"an", ""}}, {AVMEDIA_TYPE_VIDEO}},
      {TTestClip::Mp4H264Aac, {{"vn", ""}}, {AVMEDIA_TYPE_AUDIO}},
      {TTestClip::AudioMp3, {}, {AVMEDIA_TYPE_AUDIO}},
      // A subtitle stream is made only when the format has a subtitle codec and the input has subtitles.
      {TTestClip::MkvSubtitles, {{"f", "matroska"}}, {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}},
  };
  for (const TCase& test : cases) {
    TPreparedJob job;
    ASSERT_TRUE(job.OpenInputFile(TestMediaPath(test.Input))) << job.GetLastError();
    for (const auto& [name, value] : test.Options) job.SetOption(name, value);
    // The output is called "out.avi" in every row, also in the Matroska one, so the "f" option
    // overrides the extension there.
    ASSERT_EQ(job.OpenOutputFile(folder.Name("out.avi"), false), 1) << job.GetLastError();
    EXPECT_EQ(StreamKinds(job, 0), test.Kinds);
    // Every stream has an encoder, the subtitle one guessed from the format like the others.
    for (const TOutputStreamEntry& stream : job.OutputFile(0).Streams) EXPECT_NE(stream.Codec, nullptr);
    // Clearing the job deletes the still empty output, so the next row starts without a leftover
    // file of that name.
    job.ClearJob();
  }
}

TEST(OutputFiles, VideoEncoderSettings) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, kVideoGraph));
  job.SetOption("vcodec", "mpeg1video");
  job.SetOption("r", "26");  // MPEG-1 knows 25 but not 26
  job.SetOption("pix_fmt", "rgb24");
  job.SetOption("aspect", "16:9");
  job.SetOption("b", "900000");
  job.SetOption("g", "9");
  job.SetOption("vbsf", "null");
  job.SetOption("streamid", "0:33");
  job.SetOption("vlang", "eng");
  // Entries are divided by a slash, and each holds a first frame, a last frame and a quality. A
  // positive third number is a fixed quantiser, here 2; a negative one is a percentage, so -50
  // becomes the quality factor 0.5 checked below.
  job.SetOption("rc_override", "0,10,2/11,20,-50");
  job.SetOption("qscale", "4");
  job.SetOption("pass", "1");
  // One 8 followed by 63 times 16 gives the required 64 coefficients, and the different first
  // value shows that the order is kept.
  std::string matrix = "8";
  for (int i = 1; i < 64; ++i) matrix += ",16";
  job.SetOption("intra_matrix", matrix);
  ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mpg"), false), 1) << job.GetLastError();
  const TOutputStreamEntry& video = job.OutputFile(0).Streams.at(0);
  const AVCodecContext* context = video.CodecContext.get();
  ASSERT_NE(video.Codec, nullptr);
  EXPECT_STREQ(video.Codec->name, "mpeg1video");
  EXPECT_EQ(context->time_base.num, 1);
  // The time base is the inverse of the frame rate, so the nearest supported rate of 25 appears as
  // 1/25.
  EXPECT_EQ(context->time_base.den, 25);
  // The requested rgb24 is not a format this encoder takes, so a supported one is chosen instead
  // of failing.
  EXPECT_EQ(context->pix_fmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(context->width, 320);
  // The pixel shape is the display shape divided by the frame shape: 16/9 divided by 320/240 is
  // 3840/2880, which reduces to 4/3.
  EXPECT_EQ(context->sample_aspect_ratio.num, 4);  // 16:9 on 320x240
  EXPECT_EQ(context->sample_aspect_ratio.den, 3);
  EXPECT_EQ(context->bit_rate, 900000);
  EXPECT_EQ(context->gop_size, 9);
  // The encoder expects the quality in its own lambda units, so the 4 is multiplied by the
  // library's factor.
  EXPECT_EQ(context->global_quality, 4 * FF_QP2LAMBDA);
  EXPECT_TRUE(context->flags & AV_CODEC_FLAG_QSCALE);
  EXPECT_TRUE(context->flags & AV_CODEC_FLAG_PASS1);
  ASSERT_EQ(context->rc_override_count, 2);
  EXPECT_EQ(context->rc_override[0].qscale, 2);
  EXPECT_FLOAT_EQ(context->rc_override[1].quality_factor, 0.5f);
  ASSERT_NE(context->intra_matrix, nullptr);
  EXPECT_EQ(context->intra_matrix[0], 8);
  EXPECT_EQ(context->intra_matrix[63], 16);
  EXPECT_EQ(video.BsfChain.size(), 1u);
  EXPECT_EQ(video.Stream->id, 33);
  EXPECT_STREQ(MetadataValue(video.Stream->metadata, "language", "").c_str(), "eng");
  // What a stream consumes is gone afterwards.
  const TOptionState& s = job.Options();
  EXPECT_TRUE(s.PerKind[AVMEDIA_TYPE_VIDEO].BsfChain.empty());
  EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].CodecName, "");
  EXPECT_EQ(s.PerKind[AVMEDIA_TYPE_VIDEO].Language, "");
  EXPECT_EQ(s.FramePixelFormat, -1);
  EXPECT_EQ(s.StreamIdMap[0], 0);
}

// The options that each kind of stream has reach the streams of that kind only, and each stream consumes
// its own kind's.
TEST(OutputFiles, EachKindTakesItsOwnStreamOptions) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(job.OpenInputFile(TestMediaPath(TTestClip::MkvSubtitles))) << job.GetLastError();
  // "absf" appears twice on purpose: filters of one kind add up to a chain, so the audio stream
  // must end up with two. Only the subtitle stream is set to be copied.
  const std::vector<std::pair<const char*, const char*>> options = {
      {"f", "matroska"}, {"vlang", "eng"}, {"alang", "fra"}, {"slang", "deu"}, {"vtag", "VVV1"},  {"atag", "AAA2"},
      {"stag", "SSS3"},  {"vbsf", "null"}, {"absf", "null"}, {"absf", "null"}, {"scodec", "copy"}};
  for (const auto& [name, value] : options) ASSERT_EQ(RaisedMessage([&] { job.SetOption(name, value); }), "") << name;
  ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mkv"), false), 1) << job.GetLastError();
  ASSERT_EQ(StreamKinds(job, 0), (std::vector{AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}));
  struct TExpected {
    const char* Language;
    uint32_t Tag;
    size_t Filters;
    bool Copy;
  };
  // The rows follow the stream order of video, audio and subtitle asserted above. Every column
  // differs between kinds somewhere, so options that reach the wrong stream show up.
  const TExpected expected[] = {{"eng", MKTAG('V', 'V', 'V', '1'), 1, false},
                                {"fra", MKTAG('A', 'A', 'A', '2'), 2, false},
                                {"deu", MKTAG('S', 'S', 'S', '3'), 0, true}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TOutputStreamEntry& stream = job.OutputFile(0).Streams.at(i);
    EXPECT_EQ(MetadataValue(stream.Stream->metadata, "language", ""), expected[i].Language);
    EXPECT_EQ(stream.CodecContext->codec_tag, expected[i].Tag);
    EXPECT_EQ(stream.BsfChain.size(), expected[i].Filters);
    EXPECT_EQ(stream.StreamCopy, expected[i].Copy);
  }
  // Goes over all kinds, so a value left over for a later output would be noticed.
  for (const TStreamKindOptions& kind : job.Options().PerKind) {
    EXPECT_EQ(kind.Language, "");
    EXPECT_TRUE(kind.BsfChain.empty());
    EXPECT_FALSE(kind.StreamCopy);
  }
}

TEST(OutputFiles, StreamCreationFailures) {
  TScratchFolder folder;
  // The first row lacks the third number of its entry. The last names an encoder that exists but
  // makes video, which gives a different message from an unknown name.
  const std::vector<std::array<std::string, 3>> cases = {
      {"rc_override", "0,10", "new_video_stream fail: error parsing rc_override"},
      {"vcodec", "nosuch", "new_video_stream fail: Unknown encoder 'nosuch'"},
      {"acodec", "mpeg4", "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
  };
  for (const auto& [name, value, message] : cases) {
    SCOPED_TRACE(name);
    TPreparedJob job;
    ASSERT_TRUE(job.OpenInputFile(TestMediaPath(TTestClip::Mp4H264Aac)));
    job.SetOption(name, value);
    EXPECT_EQ(job.OpenOutputFile(folder.Name("out.avi"), false), -1);
    EXPECT_EQ(job.GetLastError(), message);
    // The streams are created before the file is, so a failure among them leaves no file.
    EXPECT_FALSE(std::filesystem::exists(folder.Name("out.avi")));
  }
}

TEST(OutputFiles, AudioRateChannelsAndFormat) {
  TScratchFolder folder;
  {
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, kToneGraph));
    job.SetOption("acodec", "libopus");  // 48000, 24000, 16000, 12000, 8000
    job.SetOption("ac", "2");
    job.SetOption("ab", "96000");
    TLogCapture::Clear();
    ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mkv"), false), 1) << job.GetLastError();
    const AVCodecContext* audio = job.OutputFile(0).Streams.at(0).CodecContext.get();
    // The source rate of 44100 is not on the list, and 48000 is the nearest: 3900 away against
    // 20100 for 24000. The time base follows the chosen rate and not the source.
    EXPECT_EQ(audio->sample_rate, 48000);
    EXPECT_EQ(audio->time_base.den, 48000);
    EXPECT_EQ(audio->ch_layout.nb_channels, 2);
    EXPECT_EQ(audio->bit_rate, 96000);
    EXPECT_TRUE(audio->flags & AV_CODEC_FLAG_GLOBAL_HEADER);  // Matroska asks for global headers
    EXPECT_TRUE(TLogCapture::Contains("Requested sampling rate unsupported using closest supported (48000)"));
  }
  {
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, kToneGraph));
    job.SetOption("acodec", "mp2");
    job.SetOption("sample_fmt", "flt");
    TLogCapture::Clear();
    ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mp2"), false), 1) << job.GetLastError();
    const AVCodecContext* audio = job.OutputFile(0).Streams.at(0).CodecContext.get();
    EXPECT_EQ(audio->sample_rate, 44100);
    EXPECT_EQ(audio->sample_fmt, AV_SAMPLE_FMT_S16);  // the encoder's first format
    EXPECT_EQ(audio->ch_layout.nb_channels, 1);
    EXPECT_FALSE(audio->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
    // The source rate suits this encoder, so it is kept and no line about a replacement may
    // appear.
    EXPECT_FALSE(TLogCapture::Contains("Requested sampling rate"));
  }
}

TEST(OutputFiles, CopiedVideoKeepsTheAspect) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(job.OpenInputFile(TestMediaPath(TTestClip::Mp4H264Aac)));
  job.SetOption("aspect", "16:9");
  job.SetOption("vcodec", "copy");
  job.SetOption("acodec", "copy");
  ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mkv"), false), 1) << job.GetLastError();
  const TOutputStreamEntry& video = job.OutputFile(0).Streams.at(0);
  EXPECT_TRUE(video.StreamCopy);
  // A copied stream is not encoded again, so the requested aspect has to be set on the output
  // stream itself.
  EXPECT_EQ(video.Stream->sample_aspect_ratio.num, 4);
  EXPECT_EQ(video.Stream->sample_aspect_ratio.den, 3);
  const TOutputStreamEntry& audio = job.OutputFile(0).Streams.at(1);
  EXPECT_TRUE(audio.StreamCopy);
  EXPECT_EQ(audio.CodecContext->sample_rate, 44100);
  EXPECT_FALSE(job.Options().PerKind[AVMEDIA_TYPE_VIDEO].StreamCopy);
}

TEST(OutputFiles, MetadataAndCreationTime) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, kVideoGraph));
  job.AddMetadata("title", "first");
  job.SetOption("metadata", "title=second");
  job.SetOption("metadata", "artist=someone");
  job.SetOption("timestamp", "1970-01-01 00:01:40Z");
  ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mkv"), false), 1);
  const AVDictionary* metadata = job.OutputFile(0).Context->metadata;
  // When a name is given twice, the entry added first wins, whichever of the two ways it was
  // added.
  EXPECT_EQ(MetadataValue(metadata, "title", ""), "first");
  EXPECT_EQ(MetadataValue(metadata, "artist", ""), "someone");
  // The date is written as text in UTC with microseconds, taken from the "timestamp" option.
  EXPECT_EQ(MetadataValue(metadata, "creation_time", ""), "1970-01-01T00:01:40.000000Z");
  EXPECT_TRUE(job.Options().Metadata.empty());
}

TEST(OutputFiles, ExtraStreamsGoToTheLatestOutput) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, kVideoGraph));
  ASSERT_EQ(job.OpenOutputFile(folder.Name("out.mkv"), false), 1);
  job.SetOption("vcodec", "mpeg4");
  // Adds a stream to the output that is already open, using the encoder named just before. The
  // encoder name therefore has to come before "newvideo".
  job.SetOption("newvideo", "");
  job.SetOption("acodec", "nosuch");
  // Raised directly from the option, the message lacks the "new_audio_stream fail:" prefix it has
  // when an output is opened. The failed attempt adds no stream, so two remain.
  EXPECT_EQ(RaisedMessage([&] { job.SetOption("newaudio", ""); }), "Unknown encoder 'nosuch'");
  ASSERT_EQ(job.OutputFile(0).Streams.size(), 2u);
  EXPECT_STREQ(job.OutputFile(0).Streams[1].Codec->name, "mpeg4");
}

TEST(OutputFiles, EmptyOutputIsDeletedWithTheJob) {
  TScratchFolder folder;
  const std::string name = folder.Name("out.avi");
  {
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, kVideoGraph));
    ASSERT_EQ(job.OpenOutputFile(name, false), 1);
    EXPECT_TRUE(std::filesystem::exists(name));
    job.ClearJob();
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(job.OutputFileCount(), 0);
  }
  // This file exists with content before the job starts, and opening an output of the same name
  // still succeeds.
  folder.Write("keep.avi", "data");
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, kVideoGraph));
  ASSERT_EQ(job.OpenOutputFile(folder.Name("keep.avi"), false), 1);
}

TEST(OutputFiles, JoinModeRepeatsTheOutput) {
  TScratchFolder folder;
  TPreparedJob job;
  const std::string clip = TestMediaPath(TTestClip::Mp4H264Aac);
  int64_t total = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(job.OpenInputFile(clip));
    // The durations are summed while the inputs are opened, for comparison with the job's own
    // total later.
    total += job.InputFile(i).Context->duration;
  }
  ASSERT_EQ(job.OpenOutputFile(folder.Name("joined.avi"), true), 3) << job.GetLastError();
  EXPECT_TRUE(job.IsJoinMode());
  EXPECT_EQ(job.OutputFileCount(), 3);
  // The three entries are one and the same output, so a change made through one index shows
  // through the others. The stream count stays at 2 and does not become 6.
  EXPECT_EQ(&job.OutputFile(0), &job.OutputFile(1));
  EXPECT_EQ(&job.OutputFile(0), &job.OutputFile(2));
  EXPECT_EQ(job.OutputFile(0).Streams.size(), 2u);
  EXPECT_EQ(job.GetTotalDuration(), total);
  // A job in join mode takes no further output; the refusal leaves the three entries as they were.
  EXPECT_EQ(job.OpenOutputFile(folder.Name("second.avi"), false), -1);
  EXPECT_EQ(job.GetLastError(), "Cannot join more than one output file.");
  EXPECT_EQ(job.OutputFileCount(), 3);
  // Three entries share one output here, and clearing the job has to cope with that and still
  // delete the file.
  job.ClearJob();
  EXPECT_FALSE(std::filesystem::exists(folder.Name("joined.avi")));
}

TEST(OutputFiles, JoinWithOneInputIsAPlainOutput) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, kVideoGraph));
  // Joining is requested, but a single input leaves nothing to join, so one ordinary entry is made
  // and the mode stays off.
  ASSERT_EQ(job.OpenOutputFile(folder.Name("out.avi"), true), 1);
  EXPECT_FALSE(job.IsJoinMode());
}

}  // namespace
}  // namespace zephrion::test
