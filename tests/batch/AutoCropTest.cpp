// Finding black bars: bars of known size in letterboxed, pillarboxed and dark pictures are found within two
// pixels and become the item's crop as the job builder cuts it; a picture without bars keeps its crop.
#include <gtest/gtest.h>

#include <cstdlib>

#include "batch/AutoCrop.h"
#include "batch/ItemJob.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TrackClips.h"

namespace zephrion::test {
namespace {

struct TBarsCase {
  TBarsKind Kind;
  TCropBands Expected;  // left, top, right, bottom
};

void ExpectNear(const TCropBands& found, const TCropBands& expected) {
  EXPECT_LE(std::abs(found.Left - expected.Left), 2) << found.Left;
  EXPECT_LE(std::abs(found.Top - expected.Top), 2) << found.Top;
  EXPECT_LE(std::abs(found.Right - expected.Right), 2) << found.Right;
  EXPECT_LE(std::abs(found.Bottom - expected.Bottom), 2) << found.Bottom;
}

TEST(AutoCrop, TheBarsBecomeTheItemsCrop) {
  const TBarsCase cases[] = {
      {TBarsKind::Letterbox, {0, 60, 0, 60}},
      {TBarsKind::Pillarbox, {80, 0, 80, 0}},
      {TBarsKind::DarkScene, {0, 60, 0, 60}},  // the dark half of the file neither widens nor narrows the bars
  };
  const auto profile = SmallAviProfile();
  TScratchFolder folder;
  for (const TBarsCase& c : cases) {
    const std::string path = GenerateClip(BarsClip(c.Kind));
    SCOPED_TRACE(path);
    const TBlackBars bars = FindBlackBars(path);
    EXPECT_EQ(bars.Samples, kBlackBarSamples);
    ExpectNear(bars.Bands, c.Expected);
    EXPECT_EQ(bars.Bands.Left % 2 + bars.Bands.Top % 2 + bars.Bands.Right % 2 + bars.Bands.Bottom % 2, 0);
    if (c.Kind == TBarsKind::DarkScene) {
      EXPECT_LT(bars.Measured, bars.Samples);  // the dark pictures told nothing
    }

    const auto item = ProbeAccepted(path, true);
    ASSERT_NE(item, nullptr);
    ApplyProfileToItem(*item, profile.get());
    const TBatchText said = AutoCropItem(*item);
    EXPECT_EQ(said.Kind, TBatchTextKind::BlackBarsFound);
    ASSERT_TRUE(item->Info.Crop);
    // The job cuts exactly the bands that were found.
    const TItemJob job = BuildItemJob(*item, folder.Path(), false);
    EXPECT_EQ((TCropBands{job.Output.CropLeft, job.Output.CropTop, job.Output.CropRight, job.Output.CropBottom}),
              bars.Bands);
  }
}

TEST(AutoCrop, WithoutBarsTheCropStaysAndTheLineSaysSo) {
  const std::string path = GenerateClip(BarsClip(TBarsKind::NoBars));
  EXPECT_FALSE(FindBlackBars(path).Found());
  const auto item = ProbeAccepted(path, true);
  ASSERT_NE(item, nullptr);
  TCropEft own;
  own.Enabled = true;
  own.Left = 5;
  item->Info.Crop = std::make_unique<TCropEft>(own);
  const TBatchText said = AutoCropItem(*item);
  EXPECT_EQ(BatchTextString(said, TTextLanguage::English), "bars_none.mp4: no black bars found, the crop is unchanged");
  ASSERT_TRUE(item->Info.Crop);
  EXPECT_EQ(item->Info.Crop->Left, 5);
}

TEST(AutoCrop, AFileWithoutPicturesIsRefusedWithAReason) {
  const std::string sound = MakeClip("tone_1s.wav", 0, 0, 1.0, "", "pcm_s16le");
  EXPECT_THROW(FindBlackBars(sound), std::runtime_error);
  EXPECT_THROW(FindBlackBars(sound + ".missing"), std::runtime_error);
}

}  // namespace
}  // namespace zephrion::test
