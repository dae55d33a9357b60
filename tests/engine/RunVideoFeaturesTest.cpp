// Whole runs through the video features: frame hook modules, the input and output hooks with the preview,
// deinterlacing, the filter graph, frame-rate synchronisation with its counters and limits, stopping
// between repeated pictures, and the statistics file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/MediaProbe.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Runs whole conversions of short generated clips and judges them by what reached the output file,
// the job's counters, the captured log or the error message. Where pixel values matter, the job
// writes raw yuv420p, so a picture can be found by plain arithmetic on the file's bytes; size and
// frame count checks on compressed outputs go through the probe instead. A job is opened, then
// configured, then given its hooks and preview settings, and only then run; results are read after
// the run returns. The log capture is shared by the whole program, so tests that search it clear
// it just before running.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// A full luma plane plus two chroma planes of a quarter size each: 3072 + 768 + 768 = 4608 bytes.
constexpr int kFrameBytes = kWidth * kHeight * 3 / 2;
const std::string kBlack = "color=c=black:size=64x48:rate=25:duration=0.4";  // 10 pictures

// The luma bytes of every raw yuv420p picture of the file.
std::vector<std::string> LumaPlanes(const std::string& fileName) {
  const std::string bytes = ReadBytes(fileName);
  std::vector<std::string> planes;
  // Steps by whole pictures and takes only the leading luma part of each. A truncated last picture
  // is left out and an empty file gives no planes, so callers check the count before indexing.
  for (size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes)
    planes.push_back(bytes.substr(at, kWidth * kHeight));
  return planes;
}

// A job from the black clip to raw yuv420p pictures.
struct TRawVideoJob {
  explicit TRawVideoJob(const std::vector<TArg>& options, const std::string& source = kBlack) {
    // A constructor cannot use the ASSERT macros, since they return from the function, so a failed
    // open is recorded and construction goes on.
    EXPECT_TRUE(OpenLavfi(Job, source));
    std::vector<TArg> args = options;
    // The fixed arguments go after the test's own options, which places the output name last.
    args.insert(args.end(), {{"f", "rawvideo"}, {"vcodec", "rawvideo"}, {"pix_fmt", "yuv420p"}, {"o", Output}});
    Configure(Job, args);
  }
  // Declaration order matters: Output is built from Folder, so Folder must come first. Destruction
  // runs backwards, so the job is gone before the folder it writes into.
  TScratchFolder Folder;
  std::string Output = Folder.Name("out.yuv");
  TPreparedJob Job;
};

std::string HookModule(const std::string& name) { return std::string(ZEPHRION_HOOK_MODULE_DIR) + "/" + name + ".so"; }

// The two modules do not commute, which is what proves the order: set 100 and then add 7 gives
// 107, while the reverse would leave 100.
TEST(RunVideoFeatures, FrameHookModulesChangeEveryPictureInOrder) {
  TRawVideoJob raw(
      {{"vhook", HookModule("zhook_picture") + " set 100"}, {"vhook", HookModule("zhook_picture") + " add 7"}});
  const TRunOutcome outcome = RunInline(raw.Job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  const std::vector<std::string> planes = LumaPlanes(raw.Output);
  ASSERT_EQ(planes.size(), 10u);
  for (const std::string& plane : planes) EXPECT_EQ(plane, std::string(kWidth * kHeight, char(107)));
}

// Filling each row with 255 gives white without regard to the order of the colour channels. In the
// limited-range luma of the output, white comes out near 235 and black near 16.
void PaintWhite(Bitmap* bitmap) {
  for (int row = 0; row < bitmap->Height(); ++row) std::memset(bitmap->ScanLine(row), 255, bitmap->BytesPerRow());
}

// In the second case the handler sets unhook on its first call, so it is called once and only the
// first picture is white; the later ones must stay black.
TEST(RunVideoFeatures, InputHookDrawsIntoTheVideoAndUnhookStopsIt) {
  struct TCase {
    bool Unhook;
    int ExpectedCalls;
  };
  for (const TCase c : {TCase{false, 10}, TCase{true, 1}}) {
    SCOPED_TRACE(c.Unhook);
    TRawVideoJob raw({});
    std::vector<int> numbers;
    std::vector<int64_t> positions;
    // The handler captures the vectors by reference, so they have to outlive the run.
    raw.Job.SetVideoHookHandler([&](TCustomFFmpeg*, Bitmap* bitmap, int number, int64_t position, bool&, bool& unhook) {
      numbers.push_back(number);
      positions.push_back(position);
      PaintWhite(bitmap);
      unhook = c.Unhook;
    });
    const TRunOutcome outcome = RunInline(raw.Job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    ASSERT_EQ(static_cast<int>(numbers.size()), c.ExpectedCalls);
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), c.ExpectedCalls);
    if (c.ExpectedCalls > 1) {
      // Positions are in microseconds: at 25 pictures per second neighbours lie 1000000 / 25 =
      // 40000 apart. With a single call there is no second position to read.
      EXPECT_EQ(positions[1] - positions[0], 40000);
    }
    const std::vector<std::string> planes = LumaPlanes(raw.Output);
    ASSERT_EQ(planes.size(), 10u);
    EXPECT_NEAR(static_cast<uint8_t>(planes[0][0]), 235, 2);
    // The last picture tells the cases apart: still painted (235) or untouched black (16). The
    // tolerance of 2 leaves room for rounding in the colour conversion.
    EXPECT_NEAR(static_cast<uint8_t>(planes[9][0]), c.Unhook ? 16 : 235, 2);
  }
}

TEST(RunVideoFeatures, OutputHookAndPreviewSeeEveryPictureToEncode) {
  TRawVideoJob raw({});
  std::vector<int> hooked;
  int previews = 0;
  // A bitmap byte is never negative, so -1 means that no preview came.
  int firstPreviewByte = -1;
  raw.Job.SetPostHookHandler([&](TCustomFFmpeg*, Bitmap* bitmap, int number, int64_t, bool&, bool&) {
    hooked.push_back(number);
    PaintWhite(bitmap);
  });
  raw.Job.SetPreviewHandler([&](TCustomFFmpeg*, Bitmap* bitmap, int, int64_t) {
    if (previews++ == 0) firstPreviewByte = bitmap->ScanLine(0)[0];
  });
  // With an interval of 0 a preview is expected for each of the ten pictures, however fast the run
  // goes.
  raw.Job.SetPreviewIntervalUs(0);
  raw.Job.SetPreviewFlags(2);
  const TRunOutcome outcome = RunInline(raw.Job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_EQ(hooked, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(previews, 10);
  EXPECT_GT(firstPreviewByte, 240);  // the preview shows the picture as it is encoded, with the hook's drawing
  EXPECT_NEAR(static_cast<uint8_t>(LumaPlanes(raw.Output)[4][0]), 235, 2);
}

// A missing previewer is not an error: the run finishes, the flag is reset to 0 and a log line
// tells why.
TEST(RunVideoFeatures, PreviewWindowWithoutPreviewerSwitchesItselfOff) {
  TRawVideoJob raw({});
  raw.Job.SetPreviewFlags(1);
  TLogCapture::Clear();
  const TRunOutcome outcome = RunInline(raw.Job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_EQ(raw.Job.PreviewFlags(), 0);
  EXPECT_TRUE(TLogCapture::Contains("No conversion previewer is available"));
}

TEST(RunVideoFeatures, HooksRefuseStreamCopy) {
  TScratchFolder folder;
  TPreparedJob job;
  ASSERT_TRUE(OpenLavfi(job, kBlack));
  Configure(job, {{"vcodec", "copy"}, {"f", "nut"}, {"o", folder.Name("copy.nut")}});
  // No hook handler is set here; the preview flag alone is enough to have stream copy refused.
  job.SetPreviewFlags(2);
  const TRunOutcome outcome = RunInline(job);
  EXPECT_TRUE(outcome.ErrorFlag);
  EXPECT_NE(outcome.ErrorMessage.find("-vcodec copy and PostHooks are incompatible (frames are not decoded)"),
            std::string::npos)
      << outcome.ErrorMessage;
}

TEST(RunVideoFeatures, DeinterlacingRemovesTheCombOfEveryPicture) {
  // Alternating black and white lines, as a field-interleaved picture of motion looks.
  const std::string striped =
      "color=c=black:size=64x48:rate=25:duration=0.4,geq=lum='if(mod(Y,2),235,16)':cb=128:cr=128";
  TRawVideoJob raw({{"deinterlace", ""}}, striped);
  TLogCapture::Clear();
  const TRunOutcome outcome = RunInline(raw.Job);
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_FALSE(TLogCapture::Contains("Deinterlacing failed."));
  const std::vector<std::string> planes = LumaPlanes(raw.Output);
  ASSERT_EQ(planes.size(), 10u);
  // Row 11 is odd, so the source has 235 there between rows of 16. A value below 100 shows that
  // the line was rebuilt from its dark neighbours.
  for (const std::string& plane : planes) EXPECT_LT(static_cast<uint8_t>(plane[kWidth * 11 + 30]), 100);
}

TEST(RunVideoFeatures, FilterGraphSetsTheEncodedSize) {
  struct TCase {
    std::vector<TArg> Options;
    int Width;
    int Height;
  };
  // The encoded size is that of the graph's output. Scaling and cropping options act before the
  // graph: 64x48 is scaled to 32x24 and then padded to 48x32, and cropping 8 rows leaves 48 - 8 =
  // 40 for the null filter to pass on.
  const TCase cases[] = {
      {{{"vf", "crop=32:24"}}, 32, 24},
      {{{"s", "32x24"}, {"vf", "pad=48:32"}}, 48, 32},
      {{{"croptop", "8"}, {"vf", "null"}}, 64, 40},
  };
  for (const TCase& c : cases) {
    TScratchFolder folder;
    const std::string output = folder.Name("filtered.avi");
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, "testsrc2=size=64x48:rate=25:duration=0.4"));
    std::vector<TArg> args = c.Options;
    args.insert(args.end(), {{"vcodec", "mpeg4"}, {"o", output}});
    Configure(job, args);
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    const TProbedStream video = ProbeStream(output, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video.Width, c.Width);
    EXPECT_EQ(video.Height, c.Height);
    EXPECT_EQ(video.Frames, 10);
  }
  // The temporary scratch folder lives until the end of this full statement, so it still exists
  // while the conversion runs.
  const TRunOutcome broken = Convert({{"f", "lavfi"},
                                      {"i", kBlack},
                                      {"vf", "no_such_filter"},
                                      {"vcodec", "mpeg4"},
                                      {"o", TScratchFolder().Name("broken.avi")}});
  EXPECT_TRUE(broken.ErrorFlag);
  EXPECT_NE(broken.ErrorMessage.find("Error opening filters!"), std::string::npos) << broken.ErrorMessage;
}

TEST(RunVideoFeatures, SynchronisationMethodsRepeatAndDropPictures) {
  struct TCase {
    const char* Source;
    const char* Format;
    const char* Method;
    int Frames;
    int Dups;
    int Drops;
  };
  // 10 pictures at 10 fps into 25 fps: 2.5 frames apart, each becomes round(delta) frames (halves to even);
  // 20 pictures at 50 fps into 25 fps: half a frame apart, every other one beyond the drop limit.
  const char* slow = "testsrc2=size=64x48:rate=10:duration=1";
  const char* fast = "testsrc2=size=64x48:rate=50:duration=0.4";
  // For slow with method 1, delta is the picture's position (0, 2.5, 5, ...) less the frames
  // already written. The ten pictures give 1, 2, 2, 2, 3, 2, 3, 2, 3 and 2 frames, 22 in all, of
  // which 12 are repeats. For fast, pictures 0, 1, 2, 4, 6 up to 18 are kept (11) and the odd ones
  // from 3 to 19 are dropped (9). Method -1 depends on the container: avi repeats pictures,
  // matroska does not.
  const TCase cases[] = {
      {slow, "avi", "0", 10, 0, 0},   {slow, "avi", "1", 22, 12, 0},      {slow, "avi", "2", 10, 0, 0},
      {slow, "avi", "-1", 22, 12, 0}, {slow, "matroska", "-1", 10, 0, 0}, {fast, "avi", "1", 11, 0, 9},
      {fast, "avi", "2", 11, 0, 9},
  };
  for (const TCase& c : cases) {
    // Comparing pointers is enough here, because the table holds the very pointers slow and fast.
    SCOPED_TRACE(std::string(c.Format) + " vsync " + c.Method + (c.Source == fast ? " fast" : " slow"));
    TScratchFolder folder;
    const std::string output = folder.Name("sync.out");
    TPreparedJob job;
    ASSERT_TRUE(OpenLavfi(job, c.Source));
    Configure(job, {{"vsync", c.Method}, {"r", "25"}, {"vcodec", "mpeg4"}, {"f", c.Format}, {"o", output}});
    const TRunOutcome outcome = RunInline(job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    EXPECT_EQ(job.RunCounters().DupFrameCount, c.Dups);
    EXPECT_EQ(job.RunCounters().DropFrameCount, c.Drops);
    EXPECT_EQ(ProbeStream(output, AVMEDIA_TYPE_VIDEO).Frames, c.Frames);
  }
}

TEST(RunVideoFeatures, FrameLimitCapsRepeatedPicturesAndStopEndsThemEarly) {
  // Every picture of a 5 fps input becomes 5 frames at 25 fps.
  const std::string slow = "testsrc2=size=64x48:rate=5:duration=2";
  {
    TRawVideoJob raw({{"r", "25"}, {"vsync", "1"}, {"vframes", "12"}}, slow);
    const TRunOutcome outcome = RunInline(raw.Job);
    ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
    // Twelve is no multiple of five, so the limit has to take effect in the middle of a picture's
    // copies.
    EXPECT_EQ(LumaPlanes(raw.Output).size(), 12u);
  }
  TRawVideoJob raw({{"r", "25"}, {"vsync", "1"}}, slow);
  int hooked = 0;
  raw.Job.SetPostHookHandler([&](TCustomFFmpeg* sender, Bitmap*, int number, int64_t, bool&, bool&) {
    ++hooked;
    if (number == 8) sender->Stop(false);  // the third of the five copies of the second picture
  });
  RunInline(raw.Job);
  // If the stop were noticed only between input pictures, the remaining copies would bring the
  // count to 10. The frame being hooked when the stop comes is still written, hence 8 in the file
  // as well.
  EXPECT_EQ(hooked, 8);
  EXPECT_EQ(LumaPlanes(raw.Output).size(), 8u);
}

TEST(RunVideoFeatures, SizeChangeRebuildsTheScalerWithProportionalCropBands) {
  // Two transport streams one after the other: 640x480 pictures, then 720x576 ones.
  TScratchFolder folder;
  const std::string changing = WriteSizeChangingClip(folder);

  const std::string output = folder.Name("changing.avi");
  TLogCapture::Clear();
  // Method 0 neither repeats nor drops pictures, so the output must have exactly as many frames as
  // the input, across the size change too. The encoder keeps its 320x240 throughout.
  const TRunOutcome outcome = Convert(
      {{"i", changing}, {"croptop", "16"}, {"s", "320x240"}, {"vcodec", "mpeg4"}, {"vsync", "0"}, {"o", output}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  EXPECT_TRUE(TLogCapture::Contains("frame size changed to 720x576, yuv420p"));
  const TProbedStream video = ProbeStream(output, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.Frames, ProbeStream(changing, AVMEDIA_TYPE_VIDEO).Frames);
  EXPECT_EQ(video.DecodeErrors, 0);
}

TEST(RunVideoFeatures, StatisticsFileHasALinePerPictureAndAMissingFolderFailsTheRun) {
  TScratchFolder folder;
  const std::string stats = folder.Name("vstats.log");
  const TRunOutcome outcome = Convert(
      {{"f", "lavfi"}, {"i", kBlack}, {"vcodec", "mpeg4"}, {"vstats_file", stats}, {"o", folder.Name("stats.avi")}});
  ASSERT_TRUE(outcome.FinishedOk) << outcome.ErrorMessage;
  const std::string text = ReadBytes(stats);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
  // Position 0 means that the file starts with the record of picture 1, its number padded to six
  // places.
  EXPECT_EQ(text.find("frame=     1 q="), 0u) << text;
  EXPECT_NE(text.find("type= I\n"), std::string::npos);

  // The folder named missing is never created, so the statistics file cannot be opened, and the
  // run's error must name the full path.
  const std::string missing = folder.Name("missing/vstats.log");
  const TRunOutcome failed = Convert(
      {{"f", "lavfi"}, {"i", kBlack}, {"vcodec", "mpeg4"}, {"vstats_file", missing}, {"o", folder.Name("failed.avi")}});
  EXPECT_TRUE(failed.ErrorFlag);
  EXPECT_EQ(failed.ErrorMessage, "fopen fail: " + missing);
}

}  // namespace
}  // namespace zephrion::test
