// Running batches through the service: the limit on tasks at once with waiting items, items that cannot
// be added or fail, the stream rules for audio and video profiles, stop and pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "media/MainThread.h"

#include "tests/batch/BatchTestSupport.h"
#include "tests/support/DescriptorLimit.h"

namespace zephrion::test {
namespace {

using States = std::vector<TItemState>;

class BatchRun : public ::testing::Test {
 protected:
  TBatchService Service;
  TEventLog Events{Service};
  TScratchFolder Folder;
  std::unique_ptr<TProfile> Profile = SmallAviProfile();

  std::vector<std::unique_ptr<TBatchItem>> Items(const std::string& path, int count, TProfile* profile) {
    std::vector<std::unique_ptr<TBatchItem>> items;
    for (int i = 0; i < count; ++i) {
      items.push_back(ProbeAccepted(path, true));
      if (profile != nullptr) ApplyProfileToItem(*items.back(), profile);
    }
    return items;
  }

  static std::vector<TBatchItem*> Pointers(const std::vector<std::unique_ptr<TBatchItem>>& items) {
    std::vector<TBatchItem*> pointers;
    for (const auto& item : items) pointers.push_back(item.get());
    return pointers;
  }

  TBatchStart RunToEnd(const std::vector<TBatchItem*>& items, int limit) {
    const TBatchStart start = Service.Start(items, {Folder.Path(), limit, 1});
    if (start.Status == TStartStatus::Started) {
      EXPECT_TRUE(WaitUntil([&] { return Events.Ended(); }));
    }
    return start;
  }
};

// More items than the limit: the rest wait ("等待中") and start one by one as running ones end.
TEST_F(BatchRun, ItemsBeyondTheLimitWaitAndStartAsOthersEnd) {
  const std::string clip = MakeClip("mpeg4_mp2_1s.avi", 320, 240, 1.0, "mpeg4", "mp2");
  auto items = Items(clip, 4, Profile.get());
  int active = 0;
  int mostActive = 0;
  Events.OnItem = [&](const TItemEvent& event) {
    if (event.State == TItemState::Started) ++active;
    if (event.State == TItemState::Finished || event.State == TItemState::Failed) --active;
    mostActive = std::max(mostActive, active);
    if (event.State == TItemState::Waiting) {
      EXPECT_TRUE(event.Item->Info.Converting);
    }
  };
  const TBatchStart start = Service.Start(Pointers(items), {Folder.Path(), 2, 1});
  ASSERT_EQ(start.Status, TStartStatus::Started);
  EXPECT_EQ(start.Running, 2);
  EXPECT_EQ(start.Waiting, 2);
  EXPECT_TRUE(Service.Running());
  EXPECT_EQ(Service.Start(Pointers(items), {Folder.Path(), 2, 1}).Status, TStartStatus::Busy);
  ASSERT_TRUE(WaitUntil([&] { return Events.Ended(); }));

  EXPECT_EQ(mostActive, 2);
  EXPECT_EQ(Events.StatesOf(0), (States{TItemState::Started, TItemState::Finished}));
  EXPECT_EQ(Events.StatesOf(1), (States{TItemState::Started, TItemState::Finished}));
  EXPECT_EQ(Events.StatesOf(2), (States{TItemState::Waiting, TItemState::Started, TItemState::Finished}));
  EXPECT_EQ(Events.StatesOf(3), (States{TItemState::Waiting, TItemState::Started, TItemState::Finished}));
  EXPECT_EQ(Events.Summary().Finished, 4);
  EXPECT_EQ(Events.Summary().Failed + Events.Summary().Stopped, 0);
  EXPECT_FALSE(Service.Running());
  std::map<std::string, int> outputs;
  for (const TItemEvent& event : Events.Items()) {
    if (event.State != TItemState::Finished) continue;
    EXPECT_FALSE(event.Item->Info.Converting);
    EXPECT_EQ(event.Percent, 100);
    ++outputs[event.OutputFile];
    const TOutputFacts facts = ReadOutput(event.OutputFile);
    EXPECT_EQ(facts.FormatName, "avi");
    EXPECT_EQ(facts.VideoCodec, "mpeg4");
    EXPECT_EQ(facts.AudioCodec, "mp2");
    EXPECT_EQ(facts.Width, 320);
    EXPECT_NEAR(facts.Duration / 1e6, 1.0, 0.2);
  }
  EXPECT_EQ(outputs.size(), 4u) << "each item has its own output";

  // The service is idle again and takes the next batch.
  auto again = Items(clip, 1, Profile.get());
  TEventLog next(Service);
  ASSERT_EQ(Service.Start(Pointers(again), {Folder.Path(), 0, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return next.Ended(); }));
  EXPECT_EQ(next.Summary().Finished, 1);
}

TEST_F(BatchRun, ItemsThatCannotBeAddedAreLoggedAndTheOthersRun) {
  const std::string videoOnly = MakeClip("mpeg4_only_1s.avi", 320, 240, 1.0, "mpeg4", "");
  const std::string withAudio = MakeClip("mpeg4_mp2_1s.avi", 320, 240, 1.0, "mpeg4", "mp2");
  auto audioProfile = AudioProfile();
  auto noProfile = Items(withAudio, 1, nullptr);
  auto noAudio = Items(videoOnly, 1, audioProfile.get());
  auto good = Items(withAudio, 1, Profile.get());
  auto nowhere = Items(withAudio, 1, Profile.get());
  // Only the missing folder's item: nothing runs and no event follows.
  TBatchStart start = Service.Start({nowhere[0].get()}, {Folder.Path() + "/missing", 0, 1});
  EXPECT_EQ(start.Status, TStartStatus::NothingToRun);
  ASSERT_EQ(start.Items.size(), 1u);
  EXPECT_FALSE(start.Items[0].Added);
  EXPECT_FALSE(start.Items[0].FailureText.empty());
  ASSERT_EQ(Events.Lines().size(), 3u);
  EXPECT_EQ(Events.Lines()[0], "");
  EXPECT_EQ(Events.Lines()[1], "***不能进行转换, 错误: " + start.Items[0].FailureText);
  EXPECT_EQ(Events.Lines()[2], "");
  EXPECT_FALSE(Service.Running());

  start = RunToEnd({noProfile[0].get(), noAudio[0].get(), good[0].get()}, 0);
  ASSERT_EQ(start.Status, TStartStatus::Started);
  EXPECT_TRUE(start.Items[0].Skipped);
  EXPECT_FALSE(start.Items[0].Added);
  EXPECT_FALSE(start.Items[1].Added);
  // The reason is a text of its own, for each front end to word; the log line carries it.
  const TBatchText& failure = start.Items[1].Failure;
  EXPECT_EQ(failure.Kind, TBatchTextKind::CannotConvert);
  EXPECT_EQ(failure.Reason, TBatchTextKind::NoAudio);
  EXPECT_EQ(failure.FileName, "mpeg4_only_1s.avi");
  EXPECT_EQ(failure.Detail, "MP2 audio");
  EXPECT_EQ(start.Items[1].FailureText, BatchTextString({TBatchTextKind::NoAudio, failure.FileName, failure.Detail}));
  EXPECT_NE(std::find(Events.Lines().begin(), Events.Lines().end(), BatchTextString(failure)), Events.Lines().end());
  EXPECT_TRUE(start.Items[2].Added);
  EXPECT_EQ(Events.Summary().Finished, 1);
  for (const TItemEvent& event : Events.Items()) EXPECT_EQ(event.Position, 2);
}

// A probed item holds no open file while it waits: a batch of more files than the descriptor limit leaves
// room for is probed and converted in full, and a file gone since its probe fails with its cause when its
// task is added.
TEST_F(BatchRun, WaitingItemsHoldNoFilesUnderALowDescriptorLimit) {
  const std::string clip = MakeClip("mpeg4_mp2_160x120_02s.avi", 160, 120, 0.2, "mpeg4", "mp2");
  const std::string gone = Folder.Name("gone.avi");
  std::filesystem::copy_file(clip, gone);
  constexpr int kItems = 40;
  const int base = OpenDescriptors();
  ASSERT_GT(base, 0);
  const TDescriptorLimit limit(static_cast<rlim_t>(base + 2 * TCustomEncoder::kOpenWaitingTasks + 12));
  auto items = Items(clip, kItems, Profile.get());
  auto goneItem = Items(gone, 1, Profile.get());
  EXPECT_LE(OpenDescriptors(), base) << "probed items keep files open";
  std::filesystem::remove(gone);
  items.push_back(std::move(goneItem.front()));

  const TBatchStart start = RunToEnd(Pointers(items), 2);
  ASSERT_EQ(start.Status, TStartStatus::Started);
  EXPECT_EQ(Events.Summary().Finished, kItems);
  EXPECT_EQ(Events.Summary().Failed, 0);
  ASSERT_FALSE(start.Items.back().Added);
  EXPECT_NE(start.Items.back().FailureText.find(gone + ": No such file or directory"), std::string::npos)
      << start.Items.back().FailureText;
}

TEST_F(BatchRun, ATaskThatFailsReportsItsErrorText) {
  const std::string clip = MakeClip("mpeg4_mp2_1s.avi", 320, 240, 1.0, "mpeg4", "mp2");
  Profile->VideoChoices[0]->Codec = "libx264";
  Profile->VideoChoices[0]->FrameSize.Current = "321x241";  // 4:2:0 H.264 takes no odd size
  auto items = Items(clip, 1, Profile.get());
  ASSERT_EQ(RunToEnd(Pointers(items), 0).Status, TStartStatus::Started);
  EXPECT_EQ(Events.StatesOf(0), (States{TItemState::Started, TItemState::Failed}));
  EXPECT_NE(Events.Items().back().FailureText.find("Error while opening encoder"), std::string::npos)
      << Events.Items().back().FailureText;
  EXPECT_EQ(Events.Summary().Failed, 1);
  EXPECT_EQ(Events.Summary().Finished, 0);
}

// With every decodable file admitted, a video profile on a sound file converts its audio alone and says so.
TEST_F(BatchRun, VideoProfileOnAFileWithoutVideoConvertsItsAudio) {
  const std::string sound = MakeClip("tone_1s.wav", 0, 0, 1.0, "", "pcm_s16le");
  auto items = Items(sound, 1, Profile.get());
  const TBatchStart start = RunToEnd(Pointers(items), 0);
  ASSERT_EQ(start.Status, TStartStatus::Started);
  EXPECT_EQ(Events.Summary().Finished, 1);
  EXPECT_EQ(start.Items[0].Note, "tone_1s.wav 没有视频, 只转换其中的音频");
  EXPECT_NE(std::find(Events.Lines().begin(), Events.Lines().end(), start.Items[0].Note), Events.Lines().end());
  const TOutputFacts facts = ReadOutput(start.Items[0].OutputFile);
  EXPECT_EQ(facts.VideoCodec, "");
  EXPECT_EQ(facts.AudioCodec, "mp2");
}

// Pauses the batch at its first progress report: the worker waits for that report's handler, so the
// task is certainly in the middle of its file.
void PauseAtFirstProgress(TBatchService& service, TEventLog& events) {
  service.SetProgressInterval(100);
  events.OnItem = [&service, paused = false](const TItemEvent& event) mutable {
    if (event.State != TItemState::Progress || paused) return;
    paused = true;
    service.Pause();
  };
}

// Stop in the middle (here of a paused batch): the running item stops with its output finalised, the
// waiting ones never start.
TEST_F(BatchRun, StopEndsRunningAndWaitingItems) {
  const std::string clip = MakeClip("mpeg4_mp2_20s.avi", 320, 240, 20.0, "mpeg4", "mp2");
  auto items = Items(clip, 3, Profile.get());
  PauseAtFirstProgress(Service, Events);
  ASSERT_EQ(Service.Start(Pointers(items), {Folder.Path(), 1, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return Service.Paused(); }));
  Service.Stop();
  ASSERT_TRUE(WaitUntil([&] { return Events.Ended(); }));
  EXPECT_EQ(Events.StatesOf(0),
            (States{TItemState::Started, TItemState::Paused, TItemState::Stopping, TItemState::Stopped}));
  for (int position = 0; position < 3; ++position) {
    EXPECT_EQ(Events.StatesOf(position).back(), TItemState::Stopped) << position;
    EXPECT_FALSE(items[position]->Info.Converting);
    EXPECT_FALSE(items[position]->Info.StopRequested);
  }
  EXPECT_EQ(Events.StatesOf(1), (States{TItemState::Waiting, TItemState::Stopped}));
  EXPECT_EQ(Events.Summary().Stopped, 3);
  const TItemEvent* first = nullptr;
  for (const TItemEvent& event : Events.Items())
    if (event.Position == 0 && event.State == TItemState::Stopped) first = &event;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->Started);
  const TOutputFacts facts = ReadOutput(first->OutputFile);
  ASSERT_TRUE(facts.Opened);
  EXPECT_GT(facts.Duration, 0);
  EXPECT_LT(facts.Duration, 19'000'000);
}

// Closing the program in the middle of a (paused) batch: the tasks are stopped, no event follows.
TEST_F(BatchRun, DestroyingTheServiceStopsItsBatch) {
  const std::string clip = MakeClip("mpeg4_mp2_20s.avi", 320, 240, 20.0, "mpeg4", "mp2");
  auto items = Items(clip, 2, Profile.get());
  auto service = std::make_unique<TBatchService>();
  TEventLog events(*service);
  PauseAtFirstProgress(*service, events);
  const TBatchStart start = service->Start(Pointers(items), {Folder.Path(), 2, 1});
  ASSERT_EQ(start.Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return service->Paused(); }));
  const size_t seen = events.Items().size();
  service.reset();
  while (CheckSynchronize()) {
  }
  EXPECT_EQ(events.Items().size(), seen);
  EXPECT_FALSE(events.Ended());
  EXPECT_TRUE(ReadOutput(start.Items[0].OutputFile).Opened);
}

TEST_F(BatchRun, PauseAndResumeReachEveryRunningItem) {
  const std::string clip = MakeClip("mpeg4_mp2_20s.avi", 320, 240, 20.0, "mpeg4", "mp2");
  auto items = Items(clip, 1, Profile.get());
  PauseAtFirstProgress(Service, Events);
  ASSERT_EQ(Service.Start(Pointers(items), {Folder.Path(), 1, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return Service.Paused(); }));
  Service.Pause();  // already paused: nothing more
  Service.Resume();
  EXPECT_FALSE(Service.Paused());
  ASSERT_TRUE(WaitUntil([&] { return Events.Ended(); }));
  EXPECT_EQ(Events.StatesOf(0),
            (States{TItemState::Started, TItemState::Paused, TItemState::Resumed, TItemState::Finished}));
}

}  // namespace
}  // namespace zephrion::test
