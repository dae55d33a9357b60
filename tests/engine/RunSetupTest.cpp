// The set-up of a run: maps and their messages, copy and encode preparation refusals, two-pass
// statistics files, and the encoded-picture size the run plans for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "media/LibraryErrors.h"
#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Runs inside Folder: the statistics files of the default prefix land there.
class TCurrentFolder {
 public:
  // Previous is filled in the initializer list, before the body changes the directory; the other
  // way round it would remember the new folder. A folder that does not exist makes current_path
  // throw, so the test ends before it writes anything.
  explicit TCurrentFolder(const std::string& folder) : Previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // The working directory belongs to the whole process, so it is put back even when an ASSERT
  // returns early from the test; otherwise later tests would resolve relative names in the wrong
  // folder.
  ~TCurrentFolder() { std::filesystem::current_path(Previous); }
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  std::filesystem::path Previous;
};

TEST(RunSetup, RefusedSetUpsFailWithTheirMessageAndLeaveNoFile) {
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);  // #0.0 video, #0.1 audio
  TScratchFolder folder;
  struct TCase {
    std::vector<TArg> Options;  // given after the input, before the output
    std::string Message;
  };
  // With no stream options the AVI output wants a picture and a sound stream, so one map is too
  // few and two in swapped order pair audio with video. In a map the first two numbers name the
  // input stream and the next two the sync stream: 0:0:0:7 fails on #0.7. The 8192x8192 case gets
  // as far as opening the encoder, whose own reason ends the message.
  const TCase cases[] = {
      {{{"map", "0:0"}}, "Number of stream maps must match number of output streams"},
      {{{"map", "0:0"}, {"map", "0:5"}}, "Could not find input stream #0.5"},
      {{{"map", "0:0:0:7"}, {"map", "0:1"}}, "Could not find sync stream #0.7"},
      {{{"map", "1:0"}, {"map", "0:1"}}, "Could not find input stream #1.0"},
      {{{"map", "0:1"}, {"map", "0:0"}}, "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
      {{{"programid", "7"}}, "Could not find input stream matching output stream #0.0 (Video)"},
      {{{"burnsub", "4"}}, "Could not find input stream #0.4"},
      {{{"burnsub", "1"}}, "Input stream #0.1 holds no picture subtitles to burn"},
      {{{"acodec", "copy"}, {"vol", "512"}}, "-acodec copy and -vol are incompatible (frames are not decoded)"},
      {{{"vn", ""}, {"an", ""}}, "Output file #0 does not contain any stream"},
      {{{"pass", "2"}, {"passlogfile", folder.Name("none")}},
       "Cannot read file: Error reading log file \"" + folder.Name("none") + "-0.log\" for pass-2 encoding"},
      {{{"pass", "1"}, {"passlogfile", folder.Name("missing/x")}},
       "Cannot write log file " + folder.Name("missing/x") + "-0.log for pass-1 encoding"},
      {{{"map_meta_data", "1:0"}}, "Invalid output file index 1 map_meta_data(1,0)"},
      {{{"map_meta_data", "0:3"}}, "Invalid input file index 3 map_meta_data(0,3)"},
      {{{"vcodec", "copy"}, {"vbsf", "mpeg4_unpack_bframes"}},
       LibraryErrorText("mpeg4_unpack_bframes failed for stream 0, codec copy", AVERROR(EINVAL))},
      {{{"s", "8192x8192"}},
       "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect parameters such as "
       "bit_rate, rate, width or height. Please check error log message to find out more detail information. "
       "mpeg4: dimensions too large for MPEG-4"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Message);
    // The cases share one output name, which works because each must leave no file behind; a
    // leftover could also fail the cases after it.
    const std::string output = folder.Name("refused.avi");
    std::vector<TArg> args = {{"i", source}};
    args.insert(args.end(), test.Options.begin(), test.Options.end());
    args.push_back({"o", output});
    const TRunOutcome outcome = Convert(args);
    EXPECT_FALSE(outcome.FinishedOk);
    EXPECT_TRUE(outcome.ErrorFlag);
    EXPECT_TRUE(outcome.Terminated);
    // Compared whole, not searched, so a change of wording in the engine must be made in the table
    // too.
    EXPECT_EQ(outcome.ErrorMessage, test.Message);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// Copied packets are not decoded, so no volume can be applied to them. 256 is the volume that
// changes nothing and passes, where 512 in the table of refusals fails.
TEST(RunSetup, CopiedAudioWithUnchangedVolumeRuns) {
  TScratchFolder folder;
  const std::string output = folder.Name("copied.mkv");
  const TRunOutcome outcome = Convert(
      {{"i", TestMediaPath(TTestClip::Mp4H264Aac)}, {"acodec", "copy"}, {"vol", "256"}, {"vn", ""}, {"o", output}});
  EXPECT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_EQ(ProbeStream(output, AVMEDIA_TYPE_AUDIO).Codec, "aac");
}

TEST(RunSetup, MetadataMapCopiesTheInputTags) {
  TScratchFolder folder;
  const std::string output = folder.Name("tagged.mkv");
  // The output file comes first and the input file second, as the refusals of 1:0 (output 1) and
  // 0:3 (input 3) show.
  const TRunOutcome outcome = Convert({{"i", TestMediaPath(TTestClip::Mp4H264Aac)},
                                       {"map_meta_data", "0:0"},
                                       {"metadata", "title=Mine"},
                                       {"vcodec", "copy"},
                                       {"acodec", "copy"},
                                       {"o", output}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  const TProbedFile probed = ProbeFile(output);
  // The tag name may come back in either case after Matroska, so both spellings are counted; a sum
  // of 1 also rules out a doubled tag.
  EXPECT_EQ(probed.Metadata.count("MAJOR_BRAND") + probed.Metadata.count("major_brand"), 1u);
  ASSERT_EQ(probed.Metadata.count("title"), 1u);
  EXPECT_EQ(probed.Metadata.at("title"), "Mine");  // the output's own tags are kept
}

// An RTP output gets its session description logged (the packets go to a local port nobody reads).
TEST(RunSetup, RtpOutputLogsItsSessionDescription) {
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=160x120:rate=25:duration=1"));
  Configure(job, {{"vcodec", "mpeg4"}, {"f", "rtp"}, {"o", "rtp://127.0.0.1:23456"}});
  // Cleared after Configure, so the description has to be logged by the run itself, not while the
  // files are opened.
  TLogCapture::Clear();
  ASSERT_TRUE(RunInline(job).FinishedOk) << job.ErrorMessage();
  EXPECT_TRUE(TLogCapture::Contains("SDP:\r\nv=0"));
  EXPECT_TRUE(TLogCapture::Contains("m=video 23456 RTP/AVP"));
}

// The statistics file is named after the prefix and the output record's number in the run.
TEST(RunSetup, PassOneStatisticsFilesAndPassTwo) {
  TScratchFolder folder;
  const std::string source = TestMediaPath(TTestClip::Mp4H264Aac);
  // Declared after the scratch folder and so destroyed before it: the process has left the folder
  // by the time that object goes.
  const TCurrentFolder inside(folder.Name(""));
  struct TCase {
    std::vector<TArg> Args;
    std::string LogName;
  };
  // The stats-0.log of the last case is also what the second pass below reads, so that case must
  // keep its prefix and run first.
  const TCase cases[] = {
      {{{"i", source}, {"an", ""}, {"vcodec", "mpeg4"}, {"pass", "1"}, {"o", "video.avi"}}, "ffmpeg2pass-0.log"},
      // An audio-only first output makes the video stream output record 1.
      {{{"i", source},
        {"vn", ""},
        {"o", "audio.mp3"},
        {"vn", "0"},
        {"an", ""},
        {"vcodec", "mpeg4"},
        {"pass", "1"},
        {"o", "v.avi"}},
       "ffmpeg2pass-1.log"},
      {{{"i", source}, {"an", ""}, {"vcodec", "mpeg4"}, {"pass", "1"}, {"passlogfile", "stats"}, {"o", "p.avi"}},
       "stats-0.log"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.LogName);
    const TRunOutcome outcome = Convert(test.Args);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    ASSERT_TRUE(std::filesystem::exists(test.LogName));
    EXPECT_GT(std::filesystem::file_size(test.LogName), 0u);
  }
  // The second pass reads what the first wrote.
  const TRunOutcome second = Convert({{"i", source},
                                      {"an", ""},
                                      {"vcodec", "mpeg4"},
                                      {"pass", "2"},
                                      {"passlogfile", "stats"},
                                      {"b", "300000"},
                                      {"o", "second.avi"}});
  EXPECT_TRUE(second.FinishedOk) << second.ErrorMessage;
  EXPECT_EQ(ProbeStream("second.avi", AVMEDIA_TYPE_VIDEO).Frames, 50);
}

TEST(RunSetup, EncodedPictureSizeFollowsTheLargestVideoOutput) {
  TScratchFolder folder;
  struct TCase {
    const char* Size;
    int BitBufferSize;
  };
  // The expected size is six bytes a pixel plus 200, but at least 262144. 1920x1080 gives 6 *
  // 2073600 + 200 = 12441800. 160x120 would give 115400, so the minimum holds. The 320x240 input
  // would give 461000, which neither case expects: the output's size counts, not the input's.
  for (const TCase test : {TCase{"1920x1080", 6 * 1920 * 1080 + 200}, TCase{"160x120", 262144}}) {
    SCOPED_TRACE(test.Size);
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=320x240:rate=25:duration=1"));
    Configure(job, {{"vcodec", "mpeg4"}, {"s", test.Size}, {"vframes", "1"}, {"o", folder.Name("big.avi")}});
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    // The counter is read from the job after its run, so the test keeps the job itself instead of
    // calling Convert.
    EXPECT_EQ(job.RunCounters().BitBufferSize, test.BitBufferSize);
  }
}

}  // namespace
}  // namespace zephrion::test
