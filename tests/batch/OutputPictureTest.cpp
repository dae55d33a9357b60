// What the outputs look like: the zoom choices of a 4:3 source in a 16:9 frame, the watermark drawn (by the
// task's worker) inside a smaller output, and the general-purpose H.264 profile keeping the source's size and rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "model/PfDataAdapter.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {
namespace {

// Red, green and blue stripes from top to bottom, 640x480 (4:3), each dark at the left and full at the right.
std::string StripeClip() { return MakeClip("stripes_640x480_1s.avi", 640, 480, 1.0, "mpeg4", "mp2", "rgbtestsrc"); }

bool SquarePixels(const TOutputFacts& facts) { return facts.SarNum == 0 || facts.SarNum == facts.SarDen; }

TEST(OutputPicture, ZoomChoicesFitA4By3SourceIntoA16By9Frame) {
  const std::string clip = StripeClip();
  const Bitmap source = ReadPicture(clip, 2);
  ASSERT_EQ(source.Width(), 640);
  ASSERT_EQ(std::string({ColourAt(source, 480, 80), ColourAt(source, 480, 240), ColourAt(source, 480, 400)}), "RGB");

  struct TCase {
    const char* Zoom;
    const char* Expected;  // colours at (480,110), (480,250), (620,180)
  };
  // Stretch squeezes the stripes to 120 lines each; crop keeps 360 of the 480 lines (100, 160, 100);
  // letterbox scales to 480x360 and pads 80 columns of black on either side.
  const TCase cases[] = {{"stretch", "RBG"}, {"crop", "GGG"}, {"letterbox", "RBK"}};
  std::vector<std::unique_ptr<TProfile>> profiles;
  std::vector<std::unique_ptr<TBatchItem>> items;
  for (const TCase& c : cases) {
    profiles.push_back(SmallAviProfile());
    profiles.back()->VideoChoices[0]->FrameSize.Current = "640x360";
    profiles.back()->VideoChoices[0]->Zoom.Current = c.Zoom;
    items.push_back(ProbeAccepted(clip));
    ApplyProfileToItem(*items.back(), profiles.back().get());
  }
  TBatchService service;
  TEventLog events(service);
  TScratchFolder folder;
  const TBatchStart start = service.Start({items[0].get(), items[1].get(), items[2].get()}, {folder.Path(), 3, 1});
  ASSERT_EQ(start.Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
  ASSERT_EQ(events.Summary().Finished, 3);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Zoom);
    const std::string output = start.Items[i].OutputFile;
    const TOutputFacts facts = ReadOutput(output);
    EXPECT_EQ(facts.Width, 640);
    EXPECT_EQ(facts.Height, 360);
    EXPECT_TRUE(SquarePixels(facts)) << facts.SarNum << ":" << facts.SarDen;
    const Bitmap picture = ReadPicture(output, 2);
    ASSERT_EQ(picture.Width(), 640);
    EXPECT_EQ(std::string({ColourAt(picture, 480, 110), ColourAt(picture, 480, 250), ColourAt(picture, 620, 180)}),
              cases[i].Expected);
  }
}

// The pixels of a rectangle that differ strongly between two pictures of the same size (24 bits).
int ChangedPixels(const Bitmap& a, const Bitmap& b, int left, int top, int width, int height) {
  int changed = 0;
  for (int y = top; y < std::min(top + height, a.Height()); ++y)
    for (int x = left; x < std::min(left + width, a.Width()); ++x) {
      int difference = 0;
      for (int c = 0; c < 3; ++c)
        difference = std::max(difference, std::abs(a.ScanLine(y)[x * 3 + c] - b.ScanLine(y)[x * 3 + c]));
      changed += difference > 96;
    }
  return changed;
}

// The watermark's place is taken from the picture it is drawn on: 50 % of a 320x240 output of a 640x480
// source is (160, 120), inside the picture (the source's size would put it at its corner). The same item
// without the watermark shows what the text changed: below and right of its place only, and nothing on the
// first picture.
TEST(OutputPicture, WatermarkLandsInsideASmallerOutput) {
  TBatchService service;
  TEventLog events(service);
  auto profile = SmallAviProfile();
  auto marked = ProbeAccepted(StripeClip());
  ApplyProfileToItem(*marked, profile.get());
  marked->Info.Watermark = std::make_unique<TWarterMarkEft>();
  marked->Info.Watermark->Text = "ZZZZ";
  marked->Info.Watermark->Left = 50;
  marked->Info.Watermark->Top = 50;
  auto plain = ProbeAccepted(StripeClip());
  ApplyProfileToItem(*plain, profile.get());
  TScratchFolder folder;
  const TBatchStart start = service.Start({marked.get(), plain.get()}, {folder.Path(), 1, 1});
  ASSERT_EQ(start.Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
  ASSERT_EQ(events.Summary().Finished, 2);

  const Bitmap picture = ReadPicture(start.Items[0].OutputFile, 3);
  const Bitmap unmarked = ReadPicture(start.Items[1].OutputFile, 3);
  ASSERT_EQ(picture.Width(), 320);
  ASSERT_EQ(unmarked.Width(), 320);
  EXPECT_GT(ChangedPixels(picture, unmarked, 160, 120, 160, 40), 30);
  // The coded blocks (8x8) that hold the text begin at its place: the ones before it keep their pixels.
  EXPECT_EQ(ChangedPixels(picture, unmarked, 0, 0, 320, 112), 0);
  EXPECT_EQ(ChangedPixels(picture, unmarked, 0, 0, 152, 240), 0);
  const Bitmap first = ReadPicture(start.Items[0].OutputFile, 1);
  const Bitmap firstUnmarked = ReadPicture(start.Items[1].OutputFile, 1);
  EXPECT_EQ(ChangedPixels(first, firstUnmarked, 0, 0, 320, 240), 0) << "nothing is drawn on the first picture";
}

// The general-purpose MP4 keeps the source's size (odd sizes rounded down to even) and its frame rate; a crop
// (as "--crop 10,10,10,10" sets it) gives the size it keeps, not the source's with the cut picture stretched.
TEST(OutputPicture, GeneralMp4KeepsTheSourceSizeAndFrameRate) {
  TPfDataAdapter adapter(std::string(ZEPHRION_SOURCE_DIR) + "/");
  ASSERT_EQ(adapter.LoadError(), "");
  TProfile* mp4 = nullptr;
  for (const auto& catalog : adapter.General().Catalogs())
    for (const auto& profile : catalog->Profiles)
      if (profile->UniqueId == "mp4_h264") mp4 = profile.get();
  ASSERT_NE(mp4, nullptr);
  const std::string odd = MakeClip("mpeg4_720x405_1s.avi", 720, 405, 1.0, "mpeg4", "mp2");
  std::vector<std::unique_ptr<TBatchItem>> items;
  items.push_back(ProbeAccepted(TestMediaPath(TTestClip::TsMpeg2Mp2)));
  items.push_back(ProbeAccepted(odd));
  items.push_back(ProbeAccepted(StripeClip()));
  for (auto& item : items) ApplyProfileToItem(*item, mp4);
  ASSERT_EQ(items[1]->Info.SourceSize, "720x405");
  TItemOverrides crop;
  crop.Crop = TCropEft{true, 10, 10, 10, 10};
  ApplyOverrides(*items[2], crop);
  TBatchService service;
  TEventLog events(service);
  TScratchFolder folder;
  const TBatchStart start = service.Start({items[0].get(), items[1].get(), items[2].get()}, {folder.Path(), 3, 1});
  ASSERT_EQ(start.Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return events.Ended(); }));
  ASSERT_EQ(events.Summary().Finished, 3);

  const TOutputFacts mpeg2 = ReadOutput(start.Items[0].OutputFile);
  EXPECT_EQ(mpeg2.VideoCodec, "h264");
  EXPECT_EQ(std::to_string(mpeg2.Width) + "x" + std::to_string(mpeg2.Height), items[0]->Info.SourceSize);
  EXPECT_NEAR(mpeg2.FrameRate, 25.0, 0.01) << "H.264 keeps the source's 25 fps";
  const TOutputFacts rounded = ReadOutput(start.Items[1].OutputFile);
  EXPECT_EQ(rounded.Width, 720);
  EXPECT_EQ(rounded.Height, 404);
  // 640x480 less 64 columns and 48 rows on each side, square pixels.
  const TOutputFacts cropped = ReadOutput(start.Items[2].OutputFile);
  EXPECT_EQ(cropped.Width, 512);
  EXPECT_EQ(cropped.Height, 384);
  EXPECT_TRUE(SquarePixels(cropped)) << cropped.SarNum << ":" << cropped.SarDen;
}

}  // namespace
}  // namespace zephrion::test
