// A file whose container claims a shorter length than its times show (a capture's early header): the
// item, its report and the conversion's progress all go by the length the file's end shows.
#include <gtest/gtest.h>

#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TimelineClips.h"

namespace zephrion::test {
namespace {

TEST(TimelineLength, ProbeAndProgressUseTheLengthTheFileShows) {
  const std::string path = GenerateClip(EarlyHeaderCaptureSpec());
  auto item = ProbeAccepted(path);
  EXPECT_NEAR(item->Facts.Duration / 1e6, 6.4, 0.15);
  EXPECT_EQ(item->Info.LengthText, "00:00:06");
  EXPECT_NE(item->Info.InfoText.find(" (estimated)\r\n"), std::string::npos) << item->Info.InfoText;

  auto profile = SmallAviProfile();
  ApplyProfileToItem(*item, profile.get());
  TBatchService service;
  service.SetProgressInterval(100);
  TEventLog events(service);
  TScratchFolder folder;
  ASSERT_EQ(service.Start({item.get()}, {folder.Path(), 1, 1}).Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
  ASSERT_EQ(events.Summary().Finished, 1);
  int reports = 0;
  for (const TItemEvent& event : events.Items()) {
    if (event.State != TItemState::Progress) continue;
    ++reports;
    EXPECT_NEAR(event.TotalDuration / 1e6, 6.4, 0.15);
    // The progress moves with the conversion instead of standing at 100 % from the header's end on.
    EXPECT_LE(event.CurrentTime, event.TotalDuration + 100000);
  }
  EXPECT_GE(reports, 1);
}

}  // namespace
}  // namespace zephrion::test
