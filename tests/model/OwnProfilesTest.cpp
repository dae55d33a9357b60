// The user's own profiles: saved from an item's settings into their own folder, read back by the
// catalogue loader in a category shown first, renamed and deleted; files that cannot be read are skipped
// with a warning; ids stay file names of the folder. And the constant-quality choice they keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/JobBuilder.h"
#include "model/OwnProfileId.h"
#include "model/PfDataAdapter.h"
#include "tests/support/ScratchConfigHome.h"

namespace zephrion::test {
namespace {

// Ends in a slash because paths such as "Profile/profiles/mp4_h264.xml" are appended to it
// directly.
const std::string kAppDir = std::string(ZEPHRION_SOURCE_DIR) + "/";

// Walks the list and returns a plain pointer to the first choice of that name. The list keeps
// ownership, so the pointer is good only while its profile lives. A missing name records a failure
// without stopping the test, and the caller goes on with null.
template <typename Choices>
auto* Choice(const Choices& choices, const std::string& name) {
  for (const auto& choice : choices)
    if (choice->Name == name) return choice.get();
  ADD_FAILURE() << "no choice " << name;
  // The cast gives both return statements the same pointer type, which the deduced auto* needs; a
  // bare nullptr would not compile.
  return static_cast<typename Choices::value_type::pointer>(nullptr);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a later search in the text finds nothing and the expectation on it fails.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Home is a member, so it exists before a test body builds its first adapter, and each test gets a
// new one. Profiles saved by one test are therefore not met by the next.
class OwnProfiles : public ::testing::Test {
 protected:
  // An MP4 item with every value moved away from the profile's defaults.
  TMediaInfo TunedItem(TPfDataAdapter& adapter) {
    TMediaInfo item;
    TProfile* profile = adapter.FindProfile("mp4_h264");
    EXPECT_NE(profile, nullptr);
    // Comes before the assignments below because it sets the same fields on the item; called after
    // them it would put the profile's own values back.
    ApplyProfile(item, profile);
    item.FrameSize = "1280x720";
    item.VideoBitrate = "4000K";
    item.FrameRate = "25";
    item.Zoom = "crop";
    item.Aspect = "16:9";
    // The choice is applied before the audio bitrate and sample rate are set by hand, so the
    // hand-set values are the last to be written.
    ApplyAudioChoice(item, Choice(profile->AudioChoices, "MP3"));
    item.AudioBitrate = "192K";
    item.SampleRate = "44100";
    item.Volume = 150;
    // The mode and its value belong together: the saved file then carries rate_control="quality",
    // the text that the broken-file test later swaps for a bad one.
    item.RateControl = TRateControl::Quality;
    item.VideoQuality = 20;
    item.OutputExt = "mov";
    return item;
  }

  TScratchConfigHome Home;
};

// Two adapters take part. The first saves and goes out of scope, the second loads the folder anew,
// so whatever it knows about the profile has come through tuned.xml.
TEST_F(OwnProfiles, ASavedProfileGivesBackEveryValueInTheNextRun) {
  {
    TPfDataAdapter adapter(kAppDir);
    std::string error;
    // A null result means the save was refused, and error then holds the reason.
    const TProfile* saved = adapter.SaveOwnProfile("tuned", "我的 MP4", TunedItem(adapter), error);
    ASSERT_NE(saved, nullptr) << error;
    EXPECT_EQ(adapter.General().Catalogs().front()->Name, kOwnCatalogName) << "the new category comes first";
    // A catalogue line is name, icon and shown name joined by commas, so the own category has icon
    // 0.
    EXPECT_EQ(adapter.CatalogList().front(), std::string(kOwnCatalogName) + ",0," + kOwnCatalogViewName);
  }
  const std::string file = Home.OwnProfiles() + "/tuned.xml";
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  for (const auto& entry : std::filesystem::directory_iterator(Home.OwnProfiles()))
    EXPECT_EQ(entry.path().filename(), "tuned.xml") << "no temporary file is left";

  TPfDataAdapter adapter(kAppDir);
  EXPECT_TRUE(adapter.OwnProfileWarnings().empty());
  ASSERT_EQ(adapter.General().Catalogs().front()->Name, kOwnCatalogName);
  TProfile* own = adapter.FindProfile("tuned");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own->Own, nullptr);
  // Source keeps the id of the profile the item had when it was saved, here the one TunedItem
  // applied.
  EXPECT_EQ(own->Own->Source, "mp4_h264");
  EXPECT_EQ(own->Own->File, file);
  EXPECT_EQ(own->FullName, "我的 MP4");
  EXPECT_EQ(own->Name, "MP4") << "the job builder's rules by profile name still apply";
  EXPECT_EQ(own->VideoChoices.size(), 2u) << "the other choices stay offered";

  // Starts from an untouched item, so the values compared below can only have come from the
  // profile that was read back.
  TMediaInfo item;
  ApplyProfile(item, own);
  // The expected values are built again from the shipped profile, which must still be found under
  // its own id beside the saved one.
  const TMediaInfo tuned = TunedItem(adapter);
  EXPECT_EQ(item.VideoCodec, "libx264");
  EXPECT_EQ(item.FrameSize, tuned.FrameSize);
  EXPECT_EQ(item.VideoBitrate, tuned.VideoBitrate);
  EXPECT_EQ(item.FrameRate, tuned.FrameRate);
  EXPECT_EQ(item.Zoom, tuned.Zoom);
  EXPECT_EQ(item.Aspect, tuned.Aspect);
  EXPECT_EQ(item.AudioCodec, "libmp3lame");
  EXPECT_EQ(item.AudioBitrate, tuned.AudioBitrate);
  EXPECT_EQ(item.SampleRate, tuned.SampleRate);
  // TunedItem never sets Channels itself, so this compares what applying the profile and its MP3
  // choice left there.
  EXPECT_EQ(item.Channels, tuned.Channels);
  EXPECT_EQ(item.Volume, 150);
  EXPECT_EQ(item.OutputExt, "mov");
  EXPECT_EQ(item.RateControl, TRateControl::Quality);
  EXPECT_EQ(item.VideoQuality, 20);
  ASSERT_NE(item.VideoChoice, nullptr);
  EXPECT_EQ(item.VideoChoice->FrameSize.Items,
            Choice(adapter.FindProfile("mp4_h264")->VideoChoices, "H.264")->FrameSize.Items)
      << "the lists stay those of the codec file";
}

// The item takes its profile before the rename and the delete, and is read after each of them. It
// holds a pointer, so a rename has to change the profile in place; a replaced object would leave
// the item with the old name.
TEST_F(OwnProfiles, RenameAndDeleteChangeTheFileAndKeepItemsThatUseTheProfile) {
  TPfDataAdapter adapter(kAppDir);
  std::string error;
  ASSERT_NE(adapter.SaveOwnProfile("tuned", "first", TunedItem(adapter), error), nullptr) << error;
  TMediaInfo item;
  ApplyProfile(item, adapter.FindProfile("tuned"));

  ASSERT_TRUE(adapter.RenameOwnProfile("tuned", "second", error)) << error;
  EXPECT_EQ(adapter.FindProfile("tuned")->FullName, "second");
  // Each temporary adapter loads the folder afresh, which shows that the file was changed and not
  // just the memory. The pointer it hands out is used within the same statement, while the
  // temporary still lives.
  EXPECT_EQ(TPfDataAdapter(kAppDir).FindProfile("tuned")->FullName, "second");
  EXPECT_EQ(TPfDataAdapter(kAppDir).FindProfile("tuned")->Own->VideoQuality, 20) << "a rename keeps the values";
  EXPECT_EQ(item.Profile->FullName, "second") << "the items that use it show the new name";

  ASSERT_TRUE(adapter.DeleteOwnProfile("tuned", error)) << error;
  EXPECT_EQ(adapter.FindProfile("tuned"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(Home.OwnProfiles() + "/tuned.xml"));
  // FindProfile no longer knows the id, yet the item still points at the profile. Deleting must
  // take it out of the catalogue without destroying the object.
  EXPECT_EQ(item.Profile->FullName, "second") << "the item's profile stays alive";
  const TPfDataAdapter next(kAppDir);
  EXPECT_EQ(next.General().FindCatalog(kOwnCatalogName), nullptr) << "no empty category";
  EXPECT_EQ(next.General().Catalogs().front()->Name, "general");

  // The id is already gone, so a second delete reports failure.
  EXPECT_FALSE(adapter.DeleteOwnProfile("tuned", error));
  EXPECT_FALSE(adapter.DeleteOwnProfile("mp4_h264", error)) << "a shipped profile is not the user's";
  EXPECT_FALSE(adapter.RenameOwnProfile("mp4_h264", "x", error));
  // Reads the shipped file after both refusals: it must still be there with its id. Had it been
  // removed, FileText would return an empty string and the search would fail.
  EXPECT_NE(FileText(kAppDir + "Profile/profiles/mp4_h264.xml").find("unique_id=\"mp4_h264\""), std::string::npos);
}

TEST_F(OwnProfiles, SavingRefusesIdsThatAreNoPlainFileNames) {
  TPfDataAdapter adapter(kAppDir);
  const TMediaInfo item = TunedItem(adapter);
  // Each id breaks a different rule: empty, a path upwards, a slash, a leading dot, a leading
  // dash, a character outside ASCII, an id the catalogue already has, and 65 characters. The
  // accepted ids below include one of 64, so that is the longest length allowed.
  for (const std::string& id :
       std::vector<std::string>{"", "../escape", "a/b", ".hidden", "-dash", "点", "mp4_h264", std::string(65, 'a')}) {
    // Declared inside the loop, so a message left by one id cannot pass for the message of the
    // next.
    std::string error;
    EXPECT_EQ(adapter.SaveOwnProfile(id, "name", item, error), nullptr) << id;
    EXPECT_FALSE(error.empty()) << id;
  }
  EXPECT_FALSE(std::filesystem::exists(Home.OwnProfiles() + "/../escape.xml"));
  for (const std::string& id : std::vector<std::string>{"a", "My_Profile-2", std::string(64, 'z')})
    EXPECT_EQ(OwnProfileIdRefusal(id), "") << id;
  // The refused saves used up no number. Once own_1 is saved, the next free id is own_2.
  EXPECT_EQ(adapter.FreeOwnProfileId(), "own_1");
  std::string error;
  ASSERT_NE(adapter.SaveOwnProfile("own_1", "n", item, error), nullptr) << error;
  EXPECT_EQ(adapter.FreeOwnProfileId(), "own_2");
}

// One good profile is saved and its text serves as the pattern for broken copies, most with a
// single fault. A new adapter then reads the whole folder at once, which shows that a bad file
// does not keep its neighbours from loading.
TEST_F(OwnProfiles, FilesThatCannotBeReadAreSkippedWithAWarningNamingThem) {
  std::string goodText;
  {
    TPfDataAdapter adapter(kAppDir);
    std::string error;
    ASSERT_NE(adapter.SaveOwnProfile("good", "good", TunedItem(adapter), error), nullptr) << error;
    goodText = FileText(Home.OwnProfiles() + "/good.xml");
  }
  // The good file's text with one change, named after the id it is saved under.
  const auto replaced = [&](const std::string& from, const std::string& to, const std::string& id) {
    std::string text = goodText;
    // The id is changed first so that the copy agrees with its file name and fails only for the
    // fault under test. 16 is the length of unique_id="good", quotes included.
    text.replace(text.find("unique_id=\"good\""), 16, "unique_id=\"" + id + "\"");
    // If the text to replace is missing, the test is marked as failed and the copy comes back
    // without the fault.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // Reason is a part of the warning expected for the file. The entry renamed.xml keeps the id
  // good, and mp4_h264.xml replaces <name> by itself, so only its id differs and collides with the
  // shipped profile.
  const struct {
    const char* Name;
    std::string Text;
    const char* Reason;
  } broken[] = {
      {"garbage.xml", "<profile unique_id=", "line 1"},
      {"renamed.xml", goodText, "not named after its unique_id good"},
      {"mp4_h264.xml", replaced("<name>", "<name>", "mp4_h264"), "the catalogue has a profile"},
      {"noown.xml", replaced("<own ", "<other ", "noown"), "has no <own>"},
      {"badmode.xml", replaced("rate_control=\"quality\"", "rate_control=\"fast\"", "badmode"), "rate_control"},
      {"gone.xml", replaced("codecs/video/h264.xml", "codecs/video/missing.xml", "gone"),
       "missing.xml: the file cannot be opened"},
  };
  for (const auto& file : broken) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the adapter below reads the folder.
    std::ofstream(Home.OwnProfiles() + "/" + file.Name, std::ios::binary) << file.Text;
  }
  std::ofstream(Home.OwnProfiles() + "/notes.txt") << "not a profile";

  TPfDataAdapter adapter(kAppDir);
  // An unreadable own profile is a warning only; the catalogue as a whole still counts as loaded.
  EXPECT_EQ(adapter.LoadError(), "");
  EXPECT_NE(adapter.FindProfile("mp4_h264"), nullptr);
  EXPECT_EQ(adapter.FindProfile("mp4_h264")->Own, nullptr) << "the shipped profile stays";
  ASSERT_NE(adapter.FindProfile("good"), nullptr);
  // The exact count also proves that neither good.xml nor notes.txt drew a warning.
  ASSERT_EQ(adapter.OwnProfileWarnings().size(), std::size(broken));
  for (const auto& file : broken) {
    // Searches by path rather than by position, so the order of the warnings does not matter.
    bool named = false;
    for (const TOwnProfileWarning& warning : adapter.OwnProfileWarnings()) {
      if (warning.File != Home.OwnProfiles() + "/" + file.Name) continue;
      named = true;
      EXPECT_NE(warning.Reason.find(file.Reason), std::string::npos) << file.Name << ": " << warning.Reason;
      EXPECT_NE(TPfDataAdapter::WarningLine(warning).find(file.Name), std::string::npos);
    }
    EXPECT_TRUE(named) << file.Name;
  }
}

// What the job builder makes of the quality mode of each codec that has one, and of a codec without it.
TEST(ConstantQuality, EachCodecGetsItsOwnRateControlAndTheEstimateIsUnknown) {
  const TScratchConfigHome home;
  TPfDataAdapter adapter(kAppDir);
  // A value of -1 means the option is not set. The first three codecs take the quality as
  // ConstantQuality, while mpeg4 takes it as FixedQuantiser, so just one of the two is filled in
  // each row.
  const struct {
    const char* Profile;
    const char* Codec;
    int Crf;
    int Quantiser;
  } cases[] = {
      {"mp4_h264", "libx264", 30, -1},
      {"mp4_h265", "libx265", 30, -1},
      {"webm_vp9", "libvpx-vp9", 30, -1},
      {"avi_mpeg4", "mpeg4", -1, 30},
  };
  for (const auto& test : cases) {
    TMediaInfo item;
    item.SourceSize = "320x240";
    item.SourcePicture = {320, 240};
    item.FileName = "clip";
    ApplyProfile(item, adapter.FindProfile(test.Profile));
    ASSERT_EQ(item.VideoCodec, test.Codec);
    // Taken while the item still works by bitrate, to show that the -1 below comes from the switch
    // to quality mode.
    EXPECT_GT(EstimateOutputSize(item, 10000000), 0);
    item.RateControl = TRateControl::Quality;
    item.VideoQuality = 30;
    EXPECT_EQ(EstimateOutputSize(item, 10000000), -1) << test.Profile;
    // The function always returns the same letters, so the options do not depend on chance.
    const TOutputOptions options = BuildOutputOptions(item, home.OwnProfiles(), [](int) { return "abcd"; });
    EXPECT_EQ(options.ConstantQuality, test.Crf) << test.Profile;
    EXPECT_EQ(options.FixedQuantiser, test.Quantiser) << test.Profile;
    EXPECT_EQ(options.VideoBitrate, -1) << test.Profile;
  }

  // A codec without the mode takes its bitrate again; one with another scale keeps to its own.
  TMediaInfo item;
  ApplyProfile(item, adapter.FindProfile("mp4_h264"));
  item.RateControl = TRateControl::Quality;
  // 45 is within the H.264 scale but beyond the MPEG-4 one, so the next change of codec has to
  // replace it.
  item.VideoQuality = 45;
  ApplyVideoChoice(item, Choice(adapter.FindProfile("mp4_h264")->VideoChoices, "MPEG-4"));
  EXPECT_TRUE(QualityModeOn(item));
  EXPECT_EQ(item.VideoQuality, 4) << "45 is no MPEG-4 quantiser: the typical one is taken";
  // The same item moves on to a codec without a quality mode, so RateControl itself falls back to
  // Bitrate.
  ApplyVideoChoice(item, adapter.FindProfile("wmv")->VideoChoices.front().get());
  EXPECT_FALSE(QualityModeOn(item));
  EXPECT_EQ(item.RateControl, TRateControl::Bitrate);
}

}  // namespace
}  // namespace zephrion::test
