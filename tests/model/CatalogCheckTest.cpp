/*
 * Runs CheckCatalog over the shipped profile tree and over small trees written to a scratch
 * folder, then compares the problems it returns. The shipped tree must give none, a tree with
 * planted mistakes must give a known set, and a tree that cannot be parsed must give exactly one.
 * The suite loads the engine libraries before any test calls the checker. Problems joins the
 * results into one text, which serves both for searching and for failure messages.
 */
#include "model/CatalogCheck.h"

#include <gtest/gtest.h>

#include <set>

#include "media/FFLoad.h"
#include "model/PfDataAdapter.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

class CatalogCheckTest : public ::testing::Test {
 protected:
  // Loads the libraries once for the whole suite. On failure the loader's own error text is shown.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibraries)) << GetLastLoadError(); }

  // Puts file and text on one line, so a search for "file: text" proves that a problem is reported
  // against the right file.
  static std::string Problems(const std::vector<TCatalogProblem>& problems) {
    std::string text;
    for (const TCatalogProblem& problem : problems) text += problem.File + ": " + problem.Text + "\n";
    return text;
  }
};

TEST_F(CatalogCheckTest, ShippedCatalogueIsValid) {
  // The trailing slash gives the path the same form as a scratch folder's Prefix().
  const std::string appDir = std::string(ZEPHRION_SOURCE_DIR) + "/";
  const std::vector<TCatalogProblem> problems = CheckCatalog(appDir);
  EXPECT_TRUE(problems.empty()) << Problems(problems);

  // Loads the same tree a second time to count what is in it, because an empty problem list alone
  // would not show that profiles were found.
  TPfDataAdapter adapter(appDir);
  ASSERT_EQ(adapter.LoadError(), "");
  size_t profiles = 0;
  std::set<std::string> names, videoChoiceNames;
  for (const auto& entry : adapter.General().Catalogs()) {
    profiles += entry->Profiles.size();
    for (const auto& profile : entry->Profiles) {
      names.insert(profile->Name);
      for (const auto& choice : profile->VideoChoices) videoChoiceNames.insert(choice->Name);
    }
  }
  // Lower bounds, so that adding categories or profiles does not break the test while losing many
  // does.
  EXPECT_GE(adapter.General().Catalogs().size(), 8u);
  EXPECT_GE(profiles, 40u);
  // BuildOutputOptions treats these profile names and the choice names NTSC and PAL specially, so
  // a renamed catalogue entry would lose its settings without any load error.
  for (const char* name : {"DivX", "MPEG-1", "MPEG-2"}) EXPECT_TRUE(names.count(name)) << name;
  EXPECT_TRUE(videoChoiceNames.count("NTSC") && videoChoiceNames.count("PAL"));
}

TEST_F(CatalogCheckTest, ReportsEachProblemWithItsFile) {
  TScratchFolder tree;
  // Category "a" comes twice and its second entry is empty, which makes two problems.
  tree.Write("Profile/general.xml", R"(<r><name>g</name><catalog>
    <c name="a" icon="0" viewname="A"><p href="good.xml"/><p href="bad.xml"/></c>
    <c name="a" icon="1" viewname="again"/>
  </catalog></r>)");
  // Three size labels stand against two sizes, and 2000K comes before 1000K.
  tree.Write("Profile/v.xml", R"(<c><vcodec><codec>libx264</codec>
    <size items="a,b,c" item_data="640x480,320x240">640x480</size>
    <bitrate items="2000K,1000K">1000K</bitrate>
    <frame_rate items="25" item_data="25">25</frame_rate></vcodec></c>)");
  tree.Write("Profile/wrong.xml", R"(<c><vcodec><codec>aac</codec><size items="1" item_data="64x64">64x64</size>
    <bitrate items="100K">100K</bitrate><frame_rate items="25" item_data="25">25</frame_rate></vcodec></c>)");
  tree.Write("Profile/mp2.xml", R"(<c><acodec><codec>mp2</codec><bitrate items="224K,1000K">224K</bitrate>
    <sample_rate items="44100">44100</sample_rate><channels items="2" item_data="2">2</channels></acodec></c>)");
  tree.Write("Profile/good.xml", R"(<profile unique_id="good"><name/><full_name/><desc/><icon/><catalog/>
    <ext_name items="mp4">mp4</ext_name>
    <vcodec default="H.264"><c name="H.264" href="v.xml"><size items="x" item_data="640x480">640x480</size>
      <bitrate items="1000K">1000K</bitrate></c></vcodec>
    <acodec default="MP2"><c name="MP2" href="mp2.xml"><bitrate items="224K">224K</bitrate></c></acodec></profile>)");
  // Reuses the id "good", offers mp4, nosuchext and wav but defaults to avi, and names a default
  // video choice that is not there.
  tree.Write("Profile/bad.xml", R"(<profile unique_id="good"><name/><full_name/><desc/><icon/><catalog/>
    <ext_name items="mp4,nosuchext,wav">avi</ext_name>
    <vcodec default="missing"><c name="H.264" href="v.xml"/><c name="wrong" href="wrong.xml"/></vcodec>
    <acodec default="MP2"><c name="MP2" href="mp2.xml"/></acodec></profile>)");

  const std::vector<TCatalogProblem> problems = CheckCatalog(tree.Prefix());
  const std::string text = Problems(problems);
  const std::string bad = tree.Prefix() + "Profile/bad.xml";
  // Searched for one by one, so neither the order of the problems nor an additional one fails the
  // test.
  const std::string expected[] = {
      tree.Prefix() + "Profile/general.xml: category \"a\" is listed twice",
      "general.xml: category \"a\" has no profile",
      bad + ": unique_id \"good\" is used by another profile",
      bad + ": default extension \"avi\" is not among the offered ones",
      bad + ": default video choice \"missing\" does not exist",
      "v.xml (choice \"H.264\" of " + bad + "): size: items and item_data differ in length",
      "v.xml (choice \"H.264\" of " + bad + "): bitrates are not listed from lowest to highest",
      "wrong.xml (choice \"wrong\" of " + bad + "): \"aac\" is not a video encoder",
      "mp2.xml (choice \"MP2\" of " + bad + "): mp2 does not open at 44100 Hz, 2 channels, 1000K",
      bad + ": no muxer writes the extension \"nosuchext\"",
      bad + ": the muxer \"wav\" of extension \"wav\" does not take libx264",
  };
  for (const std::string& line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
  EXPECT_EQ(text.find("good.xml:"), std::string::npos) << "the valid profile has no problem\n" << text;
}

TEST_F(CatalogCheckTest, ATreeThatDoesNotLoadIsOneProblem) {
  TScratchFolder tree;
  // The root element is left open, so parsing fails and nothing further can be checked.
  tree.Write("Profile/general.xml", "<r><name>g</name>");
  const std::vector<TCatalogProblem> problems = CheckCatalog(tree.Prefix());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].File, tree.Prefix() + "Profile/general.xml");
  // rfind from position 0 tests the start of the text; the parser's wording after the line number
  // is left open.
  EXPECT_EQ(problems[0].Text.rfind("line 1: ", 0), 0u) << problems[0].Text;
}

}  // namespace
}  // namespace zephrion::test
