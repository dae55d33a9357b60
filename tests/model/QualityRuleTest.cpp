/*
 * Checks both directions of the rule that ties a bitrate list to a quality: ShownQuality turns a
 * stored bitrate into the quality to show, and QualityBitrate turns a chosen quality into the
 * bitrate to store. The lists run from low to high, so the first entry stands for low and the last
 * for high. A missing list and an empty one must give the same results.
 */
#include "model/QualityRule.h"

#include <gtest/gtest.h>

namespace zephrion {
namespace {

struct TShownCase {
  const char* Name;
  TOptionalList Items;
  std::string ItemBitrate;
  std::string ChoiceBitrate;
  std::optional<TQuality> Expected;
};

TEST(QualityRuleTest, ShownQualityFollowsThePositionInTheBitrateList) {
  // Position wins over the choice's own bitrate: in the one-entry case "128K" is first, last and
  // the choice's own, yet qlLow is expected. The own bitrate need not be listed, as "999K" against
  // "999K" gives qlNormal.
  const TStringList three{"500K", "800K", "1200K"};
  const TShownCase cases[] = {
      {"first entry", three, "500K", "800K", qlLow},
      {"last entry", three, "1200K", "800K", qlHigh},
      {"the choice's own bitrate", three, "800K", "800K", qlNormal},
      {"default stands for the choice's bitrate", three, "default", "800K", qlNormal},
      {"listed but not the choice's", TStringList{"500K", "800K", "1200K", "2500K"}, "800K", "1200K", qlCustom},
      {"not listed", three, "999K", "800K", qlCustom},
      {"not listed, equal to the choice's", three, "999K", "999K", qlNormal},
      {"one entry is first before last", TStringList{"128K"}, "128K", "128K", qlLow},
      {"no list", std::nullopt, "800K", "800K", std::nullopt},
      {"empty list", TStringList{}, "800K", "800K", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownQuality(c.Items, c.ItemBitrate, c.ChoiceBitrate), c.Expected) << c.Name;
}

TEST(QualityRuleTest, ChosenQualityStoresTheListEnds) {
  const TOptionalList three = TStringList{"500K", "800K", "1200K"};
  EXPECT_EQ(QualityBitrate(qlHigh, three), "1200K");
  EXPECT_EQ(QualityBitrate(qlLow, three), "500K");
  // Normal is stored as the word "default", not as a bitrate, so it needs no list.
  EXPECT_EQ(QualityBitrate(qlNormal, three), "default");
  EXPECT_EQ(QualityBitrate(qlCustom, three), std::nullopt);

  const TOptionalList one = TStringList{"128K"};
  EXPECT_EQ(QualityBitrate(qlHigh, one), "128K");
  EXPECT_EQ(QualityBitrate(qlLow, one), "128K");

  for (const TOptionalList& none : {TOptionalList{}, TOptionalList{TStringList{}}}) {
    EXPECT_EQ(QualityBitrate(qlHigh, none), std::nullopt);
    EXPECT_EQ(QualityBitrate(qlLow, none), std::nullopt);
    EXPECT_EQ(QualityBitrate(qlNormal, none), "default");
  }
}

}  // namespace
}  // namespace zephrion
