/*
 * Tests the adapter that loads the catalogue, answers queries about it, holds the current profile
 * and item, and passes changes and log lines on to registered functions. The fixture writes a
 * small catalogue before each test, and each test then builds its own adapter, which loads the
 * files while it is constructed. Files must therefore be in place before the adapter is made. The
 * observers and log sinks record their calls in local variables, which the tests compare
 * afterwards.
 */
#include "model/PfDataAdapter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/AppFolders.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

class PfDataAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two entries share the name video and only the first has a profile, so a lookup that took the
    // later one would be noticed. The entry audio has no profiles at all.
    Tree.Write("Profile/general.xml", R"(<r><name>g</name><catalog>
      <c name="video" icon="0" viewname="视频"><p href="p.xml"/></c>
      <c name="audio" icon="9" viewname="音频"/>
      <c name="video" icon="5" viewname="again"/>
    </catalog></r>)");
    Tree.Write("Profile/p.xml", R"(<profile unique_id="u"><name>n</name><full_name>f</full_name><desc/><icon/>
      <catalog/><ext_name items="mp4">mp4</ext_name></profile>)");
  }
  TScratchFolder Tree;
};

TEST_F(PfDataAdapterTest, FoldersAndCatalogQueries) {
  TPfDataAdapter adapter(Tree.Prefix());
  EXPECT_EQ(adapter.LoadError(), "");
  EXPECT_EQ(adapter.AppDir(), Tree.Prefix());
  EXPECT_EQ(adapter.LibFolder(), "LibAV");
  EXPECT_EQ(adapter.OutputDir(), DocumentsDir() + "/Video Converter");
  adapter.SetOutputDir("/tmp/out");
  EXPECT_EQ(adapter.OutputDir(), "/tmp/out");

  // Lines follow the order of the file, and an entry with a repeated name keeps its own line.
  const TStringList expected = {"video,0,视频", "audio,9,音频", "video,5,again"};
  EXPECT_EQ(adapter.CatalogList(), expected);
  const TStringList* first = &adapter.CatalogList();
  EXPECT_EQ(&adapter.CatalogList(), first) << "built once and kept";

  const auto* videoProfiles = adapter.ProfilesOf("video");
  ASSERT_NE(videoProfiles, nullptr);
  ASSERT_EQ(videoProfiles->size(), 1u) << "the first entry of a name answers";
  EXPECT_EQ((*videoProfiles)[0]->UniqueId, "u");
  ASSERT_NE(adapter.ProfilesOf("audio"), nullptr);
  // A known category without profiles gives an empty list; null is kept for names that do not
  // exist.
  EXPECT_TRUE(adapter.ProfilesOf("audio")->empty());
  EXPECT_EQ(adapter.ProfilesOf("Video"), nullptr) << "names compare exactly";
}

TEST_F(PfDataAdapterTest, FailedLoadLeavesAnEmptyCatalogAndItsError) {
  // Replaces the file from SetUp before the adapter is built. The catalog element is never closed,
  // so parsing fails.
  Tree.Write("Profile/general.xml", "<r><name>g</name><catalog>");
  TPfDataAdapter adapter(Tree.Prefix());
  EXPECT_NE(adapter.LoadError().find("general.xml, line 1"), std::string::npos) << adapter.LoadError();
  EXPECT_TRUE(adapter.CatalogList().empty());
  EXPECT_EQ(adapter.ProfilesOf("video"), nullptr);
}

TEST_F(PfDataAdapterTest, ObserversRunInSlotOrderAndReplaceEachOther) {
  TPfDataAdapter adapter(Tree.Prefix());
  std::vector<std::string> calls;
  TProfile profile;
  TMediaInfo item;
  // Registers out of order, so the sequence of calls can only come from the slot numbers. Slot 4
  // stays empty and must be skipped.
  for (int slot : {5, 3, 0, 2, 1}) {
    // The slot is captured by value because the loop variable is gone by the time the observer
    // runs.
    adapter.RegisterProfileObserver(slot, [&, slot](TProfile* seen) {
      calls.push_back("p" + std::to_string(slot) + (seen == &profile ? "" : "?"));
      EXPECT_EQ(adapter.CurrentProfile(), seen) << "stored before the observers run";
    });
    adapter.RegisterItemObserver(slot, [&, slot](TMediaInfo* seen) {
      calls.push_back("i" + std::to_string(slot) + (seen == nullptr ? "-" : ""));
    });
  }
  adapter.RegisterProfileObserver(2, [&](TProfile*) { calls.push_back("p2'"); });
  // An empty function clears the slot, so i1 is missing from the calls expected below.
  adapter.RegisterItemObserver(1, {});

  adapter.SetCurrentProfile(&profile);
  EXPECT_EQ(calls, (std::vector<std::string>{"p0", "p1", "p2'", "p3", "p5"}));
  calls.clear();
  adapter.SetCurrentItem(&item);
  // Clearing the item is announced too; the observers must be ready for null.
  adapter.SetCurrentItem(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"i0", "i2", "i3", "i5", "i0-", "i2-", "i3-", "i5-"}));
  EXPECT_EQ(adapter.CurrentItem(), nullptr);
  // Slots run from 0 to 5; the numbers just outside on either side throw.
  EXPECT_THROW(adapter.RegisterItemObserver(6, {}), std::out_of_range);
  EXPECT_THROW(adapter.RegisterProfileObserver(-1, {}), std::out_of_range);
}

// The observer overwrites the slot it is being called from, so the adapter must keep the running
// function alive until it returns. The first change only swaps the function, the second runs the
// new one, and the count ends at 1.
TEST_F(PfDataAdapterTest, ObserverMayReplaceItsOwnSlotWhileCalled) {
  TPfDataAdapter adapter(Tree.Prefix());
  int replaced = 0;
  adapter.RegisterItemObserver(0,
                               [&](TMediaInfo*) { adapter.RegisterItemObserver(0, [&](TMediaInfo*) { ++replaced; }); });
  adapter.SetCurrentItem(nullptr);
  adapter.SetCurrentItem(nullptr);
  EXPECT_EQ(replaced, 1);
}

TEST_F(PfDataAdapterTest, LogLinesReachTheInstalledSink) {
  TPfDataAdapter adapter(Tree.Prefix());
  adapter.Log("before any sink");  // dropped, and harmless
  std::vector<std::string> log;
  // The first function receives lines to append, the second a text that replaces everything shown
  // so far.
  adapter.SetLogSink([&](const std::string& line) { log.push_back(line); },
                     [&](const std::string& text) { log.assign(1, "=" + text); });
  adapter.Log("one");
  adapter.Log("");
  EXPECT_EQ(log, (std::vector<std::string>{"one", ""}));
  adapter.LogReplace("all");
  EXPECT_EQ(log, (std::vector<std::string>{"=all"}));
}

}  // namespace
}  // namespace zephrion::test
