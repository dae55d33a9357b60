// Hook, audio-hook and preview events: serialised across tasks, with the picture's canvas locked, the
// write-back and remove flags handed back to the engine, and previews on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "media/MainThread.h"
#include "tests/encoder/EncoderTestSupport.h"

namespace zephrion::test {
namespace {

// Converts short clips with callbacks installed, lets the callbacks note what they are given, and
// judges the notes once the batch is over. AddTasks queues AVI outputs in MPEG-4 and MP2, each
// test switches on its events through the output options or the encoder's setters, and RunBatch
// starts the batch and waits for its end. Handlers have to be set before RunBatch. They write into
// locals of the test body through references, so those locals must outlive the batch and are read
// only after it. Where the picture itself matters, the finished file is decoded again.
class EncoderHooks : public ::testing::Test {
 protected:
  TFFEncoder Encoder;
  TScratchFolder Scratch;

  // The caller's fill runs after the defaults are set and before the options are handed over, so
  // it can override any of them.
  void AddTasks(int count, const std::function<void(TOutputOptions&)>& fill) {
    for (int i = 0; i < count; ++i) {
      const int index = Encoder.AddTask(ShortClip(1.0));
      ASSERT_GE(index, 0) << Encoder.LastErrMsg();
      TOutputOptions options;
      options.VideoCodec = "mpeg4";
      options.AudioCodec = "mp2";
      options.VideoBitrate = 4000000;
      fill(options);
      ASSERT_TRUE(Encoder.SetOutputFile(index, OutputName(index), &options)) << Encoder.LastErrMsg();
    }
  }
  // The name follows from the task index alone, so a test that clears the list and adds again
  // writes to the same file.
  std::string OutputName(int index) const { return Scratch.Name("hooked" + std::to_string(index) + ".avi"); }

  void RunBatch(int maxRunning) {
    TEventRecorder events(Encoder);
    Encoder.StartTask(maxRunning);
    ASSERT_TRUE(WaitUntil([&] { return events.BatchEnded(); }));
    // The batch's closing record, index -1, is checked along with those of the tasks.
    for (const TTerminateRecord& record : events.Terminations())
      EXPECT_TRUE(record.Info.Finished) << record.Info.TaskIndex << ": " << record.Info.ExceptionMsg;
  }

  // Mean of the first decoded picture of an output, as 24-bit pixels.
  static double MeanBrightness(const std::string& file) {
    TFFDecoder decoder;
    // No mean of bytes can be negative, so -1 tells a failed decode from a black picture.
    if (!decoder.LoadFile(file) || !decoder.Decode()) return -1;
    Bitmap bitmap;
    if (!decoder.CopyToBitmap(bitmap)) return -1;
    double sum = 0;
    for (int row = 0; row < bitmap.Height(); ++row)
      for (int x = 0; x < bitmap.Width() * 3; ++x) sum += bitmap.ScanLine(row)[x];
    // Divides by bytes, not pixels, so the result lies between 0 and 255: a 2 x 2 picture has 12
    // bytes, and a sum of 360 gives 30.
    return sum / (bitmap.Height() * bitmap.Width() * 3.0);
  }
};

// Both hooks of both tasks share one lock; each call sees its picture's canvas locked.
TEST_F(EncoderHooks, VideoHooksOfAllTasksRunOneAtATime) {
  AddTasks(2, [](TOutputOptions& o) {
    o.VideoInputHook = o.VideoOutputHook = true;
    o.HookBitsPerPixel = 32;
  });
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::mutex seenLock;
  std::set<std::pair<int, bool>> seen;  // task index, output hook
  bool canvasWasFree = false, flagsWrong = false, depthWrong = false, onMainThread = false;
  // Builds the handler for one kind of hook. The flag is captured by value because the parameter
  // is gone once this call returns.
  const auto hook = [&](bool output) {
    return [&, output](TCustomEncoder*, THookInfo* info) {
      // A second hook entering before the first has left raises the counter to 2 and is counted as
      // an overlap.
      if (++inside > 1) ++overlaps;
      std::this_thread::sleep_for(std::chrono::microseconds(300));  // work in the hook: overlaps would show
      {
        // The set and the plain bools need a lock of their own: whether the hooks exclude each
        // other is what is being tested, so it cannot be relied on here.
        std::lock_guard<std::mutex> guard(seenLock);
        seen.insert({info->TaskIndex, output});
        // Getting the lock counts as finding the canvas free, and it is given back at once.
        if (info->Bitmap->CanvasLock().try_lock()) {
          canvasWasFree = true;
          info->Bitmap->CanvasLock().unlock();
        }
        // Each flag keeps its first bad sighting, so one wrong call among many is enough to fail.
        flagsWrong = flagsWrong || !info->WriteBack || info->RemoveHook || info->FrameNumber < 1;
        depthWrong = depthWrong || info->Bitmap->BitsPerPixel() != 32;
        onMainThread = onMainThread || IsMainThread();
      }
      --inside;
    };
  };
  Encoder.SetOnVideoInputHook(hook(false));
  Encoder.SetOnVideoOutputHook(hook(true));
  RunBatch(2);
  EXPECT_EQ(overlaps, 0);
  // Repeated calls collapse into four pairs. This also shows that both hooks ran in both tasks;
  // without it, zero overlaps could mean zero calls.
  EXPECT_EQ(seen, (std::set<std::pair<int, bool>>{{0, false}, {0, true}, {1, false}, {1, true}}));
  EXPECT_FALSE(canvasWasFree);
  EXPECT_FALSE(flagsWrong);
  EXPECT_FALSE(depthWrong);
  EXPECT_FALSE(onMainThread);
}

TEST_F(EncoderHooks, WriteBackPutsTheDrawingIntoTheVideo) {
  for (const bool writeBack : {true, false}) {
    SCOPED_TRACE(writeBack);
    // Empties the list between passes, so that the new task gets index 0 again.
    Encoder.ClearTasks();
    AddTasks(1, [](TOutputOptions& o) { o.VideoOutputHook = true; });
    // Set anew in each pass because the handler holds its own copy of writeBack.
    Encoder.SetOnVideoOutputHook([writeBack](TCustomEncoder*, THookInfo* info) {
      info->Bitmap->FillBlack();
      info->WriteBack = writeBack;
    });
    RunBatch(1);
    const double brightness = MeanBrightness(OutputName(0));
    // Must come first: the -1 of a failed decode would pass as darker than 20.
    ASSERT_GE(brightness, 0);
    if (writeBack)
      EXPECT_LT(brightness, 20);
    else
      EXPECT_GT(brightness, 40);
  }
}

TEST_F(EncoderHooks, RemoveHookDetachesItForTheRestOfTheTask) {
  AddTasks(2, [](TOutputOptions& o) { o.VideoInputHook = true; });
  std::atomic<int> calls{0};
  Encoder.SetOnVideoInputHook([&](TCustomEncoder*, THookInfo* info) {
    ++calls;
    info->RemoveHook = true;
  });
  RunBatch(0);
  // One call for each task. Detaching for the whole batch would give 1, and ignoring the flag
  // would give one call per picture.
  EXPECT_EQ(calls, 2);
}

TEST_F(EncoderHooks, HooksTheOutputDoesNotAskForAreNotCalled) {
  // Handlers are installed below, but the output options leave all three hook flags at their
  // defaults.
  AddTasks(1, [](TOutputOptions&) {});
  std::atomic<int> calls{0};
  Encoder.SetOnVideoInputHook([&](TCustomEncoder*, THookInfo*) { ++calls; });
  Encoder.SetOnVideoOutputHook([&](TCustomEncoder*, THookInfo*) { ++calls; });
  Encoder.SetOnAudioHook(
      [&](TCustomEncoder*, int, int64_t, uint8_t* const*, int, int, int, TSampleFormat) { ++calls; });
  RunBatch(1);
  EXPECT_EQ(calls, 0);
}

TEST_F(EncoderHooks, AudioHooksSeeTheDecodedSamplesOneTaskAtATime) {
  AddTasks(2, [](TOutputOptions& o) { o.AudioHook = true; });
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::mutex seenLock;
  std::set<int> tasks;
  bool formatWrong = false;
  Encoder.SetOnAudioHook([&](TCustomEncoder*, int taskIndex, int64_t, uint8_t* const* sample, int size, int sampleRate,
                             int channels, TSampleFormat format) {
    if (++inside > 1) ++overlaps;
    std::this_thread::sleep_for(std::chrono::microseconds(300));  // work in the hook: overlaps would show
    {
      std::lock_guard<std::mutex> guard(seenLock);
      tasks.insert(taskIndex);
      // The clip's MP2 audio decodes to planar 16-bit stereo at 44100 Hz.
      formatWrong = formatWrong || sample == nullptr || sample[0] == nullptr || size <= 0 || sampleRate != 44100 ||
                    channels != 2 || format != AV_SAMPLE_FMT_S16P;
    }
    --inside;
  });
  RunBatch(2);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(tasks, (std::set<int>{0, 1}));
  EXPECT_FALSE(formatWrong);
}

TEST_F(EncoderHooks, PreviewPicturesReachTheMainThread) {
  AddTasks(2, [](TOutputOptions&) {});
  // Previews are switched on for the encoder as a whole, not through the output options.
  Encoder.SetPreviewBitmap(true);
  std::atomic<int> previews{0};
  std::atomic<bool> offMainThread{false};
  // Needs no lock as long as the previews arrive on the thread that reads it, which offMainThread
  // verifies.
  std::set<int> tasks;
  Encoder.SetOnPreviewBitmap([&](TCustomEncoder*, const TPreviewInfo& info) {
    ++previews;
    if (!IsMainThread()) offMainThread = true;
    tasks.insert(info.TaskIndex);
    EXPECT_GE(info.FrameNumber, 1);
    EXPECT_EQ(info.Bitmap->Width(), 320);
  });
  RunBatch(2);
  EXPECT_GT(previews, 0);
  EXPECT_EQ(tasks, (std::set<int>{0, 1}));
  EXPECT_FALSE(offMainThread);
}

}  // namespace
}  // namespace zephrion::test
