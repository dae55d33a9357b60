// The batch session: added files probed on several workers come back in the order they were handed in,
// the batch's percent weighs each item by its length and never goes back, and the run state follows the
// batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "batch/BatchSession.h"
#include "batch/ItemSettings.h"
#include "model/PfDataAdapter.h"
#include "tests/batch/BatchTestSupport.h"

namespace zephrion::test {
namespace {

struct TDelivered {
  int Call;
  int Position;
  bool Last;
  std::string FileName;
};

TEST(BatchSessionTest, SeveralProbeWorkersDeliverEveryFileInTheOrderItWasHandedIn) {
  // Long and short files mixed, and a missing one, so that the workers finish out of order.
  std::vector<std::string> first;
  for (int i = 0; i < 12; ++i)
    first.push_back(i == 5 ? "/nonexistent/probe_gone.avi"
                           : MakeClip("probe_order_" + std::to_string(i) + ".avi", 320, 240, i % 3 == 0 ? 6.0 : 1.0,
                                      "mpeg4", "mp2"));
  const std::vector<std::string> second{MakeClip("probe_order_b.avi", 320, 240, 1.0, "mpeg4", "mp2")};
  std::vector<TDelivered> delivered;
  TBatchSession session(nullptr, 4);
  int call = 0;
  for (const std::vector<std::string>* paths : {&std::as_const(first), &second}) {
    session.Probe(*paths, {}, [&delivered, call](TProbeResult& result, int position, bool last) {
      delivered.push_back({call, position, last, result.Item ? result.Item->Info.FileName : std::string()});
    });
    ++call;
  }
  ASSERT_TRUE(WaitUntil([&] { return !session.Probing(); }));
  ASSERT_EQ(delivered.size(), first.size() + second.size());
  for (size_t i = 0; i < delivered.size(); ++i) {
    const bool inFirst = i < first.size();
    const int position = static_cast<int>(inFirst ? i : i - first.size());
    const std::string& path = inFirst ? first[position] : second[position];
    EXPECT_EQ(delivered[i].Call, inFirst ? 0 : 1) << i;
    EXPECT_EQ(delivered[i].Position, position) << i;
    EXPECT_EQ(delivered[i].Last, i + 1 == first.size() || i + 1 == delivered.size()) << i;
    if (position != 5 || !inFirst) {
      EXPECT_EQ(delivered[i].FileName, std::filesystem::path(path).filename().string()) << i;
    }
  }
}

TItemEvent State(TItemState state, int percent, int64_t length) {
  TItemEvent event;
  event.State = state;
  event.Percent = percent;
  event.Length = length;
  return event;
}

TEST(BatchSessionTest, BatchPercentWeighsEachItemByItsLength) {
  struct TCase {
    const char* What;
    std::vector<TItemEvent> States;
    int Percent;
  };
  const int64_t s = 1'000'000;
  const std::vector<TCase> cases{
      {"nothing", {}, 0},
      {"a long item half done, a short one not started",
       {State(TItemState::Progress, 50, 90 * s), State(TItemState::Waiting, -1, 10 * s)},
       45},
      {"the short one done, the long one not started",
       {State(TItemState::Finished, 100, 10 * s), State(TItemState::Waiting, -1, 90 * s)},
       10},
      {"ended items count in full whatever their last report",
       {State(TItemState::Failed, 20, 10 * s), State(TItemState::Stopped, -1, 10 * s)},
       100},
      {"an item of unknown length weighs as the average known one",
       {State(TItemState::Progress, 100, 10 * s), State(TItemState::Progress, 0, 30 * s),
        State(TItemState::Progress, 0, 0)},
       16},
      {"no length known: plain average", {State(TItemState::Progress, 30, 0), State(TItemState::Progress, 70, 0)}, 50},
  };
  for (const TCase& item : cases) EXPECT_EQ(BatchPercent(item.States), item.Percent) << item.What;
}

TEST(BatchSessionTest, AnItemsPercentNeverGoesBack) {
  struct TCase {
    int Previous;
    int64_t Current;
    int64_t Total;
    int Percent;
  };
  const TCase cases[] = {
      {-1, 0, 100, 0},  {-1, 46, 100, 46},   {46, 61, 100, 61}, {61, 14, 100, 61},
      {61, 14, -1, 61}, {90, 300, 200, 100}, {-1, 5, 0, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ProgressPercent(c.Previous, c.Current, c.Total), c.Percent)
        << c.Previous << " " << c.Current << "/" << c.Total;
}

// A real batch: every item's percent and the batch's percent only go up, and the run state follows the
// batch from converting through paused and stopping back to idle.
TEST(BatchSessionTest, ProgressOfARealBatchOnlyGoesUpAndTheRunStateFollows) {
  const std::string longer = MakeClip("mpeg4_mp2_6s.avi", 320, 240, 6.0, "mpeg4", "mp2");
  const std::string shorter = MakeClip("mpeg4_mp2_1s.avi", 320, 240, 1.0, "mpeg4", "mp2");
  const auto profile = SmallAviProfile();
  std::vector<std::unique_ptr<TBatchItem>> items;
  for (const std::string& path : {longer, shorter, longer}) {
    items.push_back(ProbeAccepted(path));
    ApplyProfileToItem(*items.back(), profile.get());
  }
  TScratchFolder folder;
  TBatchSession session(nullptr, 1);
  session.BatchService().SetProgressInterval(50);
  std::vector<int> batchPercents;
  std::map<int, std::vector<int>> itemPercents;
  bool ended = false;
  TSessionEvents events;
  events.OnItem = [&](const TItemEvent& event) {
    if (event.Percent >= 0) itemPercents[event.Position].push_back(event.Percent);
  };
  events.OnBatchProgress = [&](int percent) { batchPercents.push_back(percent); };
  events.OnBatchEnded = [&](const TBatchSummary&) { ended = true; };
  session.SetEvents(std::move(events));
  EXPECT_EQ(session.RunState(), TBatchRunState::Idle);
  std::vector<TBatchItem*> batch;
  for (const auto& item : items) batch.push_back(item.get());
  ASSERT_EQ(session.Start(batch, {folder.Path(), 1, 1}).Status, TStartStatus::Started);
  EXPECT_EQ(session.RunState(), TBatchRunState::Converting);
  ASSERT_TRUE(WaitUntil([&] { return ended; }));
  EXPECT_EQ(session.RunState(), TBatchRunState::Idle);
  ASSERT_EQ(itemPercents.size(), 3u);
  for (const auto& [position, percents] : itemPercents) {
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << position;
    EXPECT_EQ(percents.back(), 100) << position;
  }
  ASSERT_GE(batchPercents.size(), 3u);
  EXPECT_TRUE(std::is_sorted(batchPercents.begin(), batchPercents.end()));
  EXPECT_EQ(batchPercents.back(), 100);
  // The short item done after the first long one: 7 of 13 seconds.
  EXPECT_TRUE(std::find_if(batchPercents.begin(), batchPercents.end(), [](int p) { return p >= 50 && p <= 58; }) !=
              batchPercents.end());
}

TEST(BatchSessionTest, RunStateWhilePausedAndStopping) {
  const std::string clip = MakeClip("mpeg4_mp2_20s.avi", 320, 240, 20.0, "mpeg4", "mp2");
  const auto profile = SmallAviProfile();
  auto item = ProbeAccepted(clip);
  ApplyProfileToItem(*item, profile.get());
  TScratchFolder folder;
  TBatchSession session(nullptr, 1);
  bool ended = false;
  bool started = false;
  TSessionEvents events;
  events.OnItem = [&](const TItemEvent& event) { started = started || event.State == TItemState::Progress; };
  events.OnBatchEnded = [&](const TBatchSummary&) { ended = true; };
  session.SetEvents(std::move(events));
  ASSERT_EQ(session.Start({item.get()}, {folder.Path(), 1, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return started; }));
  session.Pause();
  EXPECT_EQ(session.RunState(), TBatchRunState::Paused);
  session.Stop();
  // Stop returns at once; the task finalises its output meanwhile.
  EXPECT_EQ(session.RunState(), TBatchRunState::Stopping);
  ASSERT_TRUE(WaitUntil([&] { return ended; }));
  EXPECT_EQ(session.RunState(), TBatchRunState::Idle);
}

// A catalogue profile whose video codec is marked for two passes (iPhone, H.264) converts in one pass: the
// item's percent runs once from 0 to 100 over the item's whole length, never going back, and its time
// left shrinks to 0 with it.
TEST(BatchSessionTest, ATwoPassProfileShowsOnePercentOverTheWholeItem) {
  TPfDataAdapter catalogue(std::string(ZEPHRION_SOURCE_DIR) + "/");
  TProfile* iphone = nullptr;
  for (const auto& catalog : catalogue.General().Catalogs())
    for (const auto& profile : catalog->Profiles)
      if (profile->UniqueId == "iphone") iphone = profile.get();
  ASSERT_NE(iphone, nullptr);
  ASSERT_FALSE(iphone->VideoChoices.empty());
  ASSERT_TRUE(iphone->VideoChoices.front()->Pass);

  auto item = ProbeAccepted(MakeClip("mpeg4_mp2_6s.avi", 320, 240, 6.0, "mpeg4", "mp2"));
  ApplyProfileToItem(*item, iphone);
  TItemOverrides overrides;
  overrides.FrameSize = "320x240";
  ApplyOverrides(*item, overrides);
  TScratchFolder folder;
  TBatchSession session(nullptr, 1);
  session.BatchService().SetProgressInterval(50);
  std::vector<TItemEvent> reports;
  bool ended = false;
  TSessionEvents events;
  events.OnItem = [&](const TItemEvent& event) {
    if (event.State == TItemState::Progress || event.State == TItemState::Finished) reports.push_back(event);
  };
  events.OnBatchEnded = [&](const TBatchSummary&) { ended = true; };
  session.SetEvents(std::move(events));
  ASSERT_EQ(session.Start({item.get()}, {folder.Path(), 1, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return ended; }, std::chrono::minutes(5)));
  ASSERT_GE(reports.size(), 3u);
  ASSERT_EQ(reports.back().State, TItemState::Finished);
  EXPECT_EQ(reports.back().Percent, 100);
  EXPECT_EQ(reports.back().SecondsLeft, 0);
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    const TItemEvent& report = reports[i];
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_GE(report.Percent, reports[i - 1].Percent);
    }
    // One pass over the whole item: the percent is the share of the item's length converted so far.
    EXPECT_NEAR(static_cast<double>(report.TotalDuration), static_cast<double>(report.Length), 0.1e6);
    if (report.TotalDuration > 0) {
      EXPECT_EQ(report.Percent, std::min<int64_t>(100, report.CurrentTime * 100 / report.TotalDuration));
    }
  }
  // The last report before the end is near the end of the file (not half-way through a first pass).
  EXPECT_GE(reports[reports.size() - 2].Percent, 50);
}

}  // namespace
}  // namespace zephrion::test
