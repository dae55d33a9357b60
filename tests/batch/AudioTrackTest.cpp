// Audio tracks through the batch service: probing lists them, the item's choice picks one or all of them,
// containers that hold one track take the chosen one and say so, languages and titles are carried over.
#include <gtest/gtest.h>

#include <algorithm>

#include "batch/ItemJob.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/support/TrackClips.h"

namespace zephrion::test {
namespace {

std::string TwoLanguageFile() { return GenerateClip(TwoLanguageClip("tracks/two_languages.mkv", "libx264", "aac")); }

// The audio tracks of a file as the converter's own probing reads them.
TAudioTracks TracksOf(const std::string& path) {
  TProbeResult probed = zephrion::ProbeFile(path, {.AnyDecodable = true, .Thumbnail = false});
  EXPECT_EQ(probed.Status, TProbeStatus::Accepted) << path << ": " << probed.Message();
  return probed.Item ? probed.Item->Facts.AudioTracks : TAudioTracks{};
}

TEST(AudioTrackProbe, ListsEveryTrackWithItsLanguageCodecChannelsAndTitle) {
  const auto item = ProbeAccepted(TwoLanguageFile(), true);
  ASSERT_NE(item, nullptr);
  const TAudioTracks& tracks = item->Facts.AudioTracks;
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0].StreamIndex, 1);
  EXPECT_EQ(tracks[1].StreamIndex, 2);
  EXPECT_EQ(tracks[0].Language, "eng");
  EXPECT_EQ(tracks[1].Language, "ger");
  EXPECT_EQ(tracks[0].Title, "English");
  EXPECT_EQ(tracks[1].Title, "Deutsch");
  for (const TAudioTrackInfo& track : tracks) {
    EXPECT_EQ(track.Codec, "aac");
    EXPECT_EQ(track.Channels, 2);
  }
  EXPECT_EQ(item->Info.AudioTracks.size(), 2u);  // what the item's panels show
  EXPECT_EQ(AudioTrackText(tracks, 1), "2: ger, aac, 2 ch, Deutsch");
}

TEST(AudioTrackChoice, ANumberBeyondTheFilesTracksIsRefused) {
  const auto profile = SmallAviProfile();
  const auto item = ProbeAccepted(TwoLanguageFile(), true);
  ASSERT_NE(item, nullptr);
  ApplyProfileToItem(*item, profile.get());
  const auto track = [](TAudioTrackChoice choice) {
    TItemOverrides overrides;
    overrides.AudioTrack = choice;
    return overrides;
  };
  EXPECT_THROW(ApplyOverrides(*item, track({.Track = 2})), std::invalid_argument);
  ApplyOverrides(*item, track({.Track = 1}));
  EXPECT_EQ(item->Info.AudioTrack.Track, 1);
  // All tracks into a container that holds several: the estimate counts both.
  const int64_t oneTrack = UpdateEstimate(*item);
  ApplyOverrides(*item, track({.All = true}));
  EXPECT_GT(UpdateEstimate(*item), oneTrack);
}

class AudioTrackRun : public ::testing::Test {
 protected:
  TBatchService Service;
  TEventLog Events{Service};
  TScratchFolder Folder;
};

struct TTrackCase {
  const char* Output;  // extension of the video profile, or "mp2" for the audio profile
  TAudioTrackChoice Choice;
  const char* Codec;                   // of every track read back (MP4 names its MPEG audio "mp3")
  std::vector<std::string> Languages;  // of the output's tracks, in order; empty texts: the container keeps none
  std::vector<std::string> Titles;     // checked where the container keeps titles
  bool OneTrackNote = false;
};

TEST_F(AudioTrackRun, TheChosenTracksReachTheOutputWithTheirLanguages) {
  const TTrackCase cases[] = {
      {"mkv", {.All = true}, "mp2", {"eng", "ger"}, {"English", "Deutsch"}},
      {"mkv", {}, "mp2", {"eng"}, {"English"}},  // the default: the first track
      {"mp4", {.Track = 1}, "mp3", {"ger"}, {}},
      {"ts", {.All = true}, "mp2", {"eng", "ger"}, {}},
      {"avi", {.All = true}, "mp2", {"", ""}, {}},
      {"mp2", {.All = true, .Track = 1}, "mp2", {""}, {}, true},
  };
  const std::string source = TwoLanguageFile();
  std::vector<std::unique_ptr<TProfile>> profiles;
  std::vector<std::unique_ptr<TBatchItem>> items;
  std::vector<TBatchItem*> batch;
  for (const TTrackCase& c : cases) {
    const bool audioFile = std::string(c.Output) == "mp2";
    profiles.push_back(audioFile ? AudioProfile() : SmallAviProfile());
    profiles.back()->DefaultExt = c.Output;
    items.push_back(ProbeAccepted(source, true));
    ASSERT_NE(items.back(), nullptr);
    ApplyProfileToItem(*items.back(), profiles.back().get());
    items.back()->Info.AudioTrack = c.Choice;
    batch.push_back(items.back().get());
  }
  const TBatchStart start = Service.Start(batch, {Folder.Path(), 0, 1});
  ASSERT_EQ(start.Status, TStartStatus::Started);
  ASSERT_TRUE(WaitUntil([&] { return Events.Ended(); }));
  EXPECT_EQ(Events.Summary().Finished, static_cast<int>(std::size(cases)));

  for (size_t i = 0; i < std::size(cases); ++i) {
    const TTrackCase& c = cases[i];
    SCOPED_TRACE(std::string(c.Output) + " case " + std::to_string(i));
    const TAudioTracks tracks = TracksOf(start.Items[i].OutputFile);
    ASSERT_EQ(tracks.size(), c.Languages.size());
    for (size_t t = 0; t < tracks.size(); ++t) {
      EXPECT_EQ(tracks[t].Codec, c.Codec);
      if (!c.Languages[t].empty()) {
        EXPECT_EQ(tracks[t].Language, c.Languages[t]);
      }
      if (t < c.Titles.size()) {
        EXPECT_EQ(tracks[t].Title, c.Titles[t]);
      }
    }
    const std::string note = "two_languages.mkv: " + std::string(c.Output) + " 格式只能容纳一条音轨, 只转换所选的音轨";
    EXPECT_EQ(start.Items[i].Note.find(note) != std::string::npos, c.OneTrackNote) << start.Items[i].Note;
  }
}

// The single track an audio file takes is the chosen one: the job names the second track's stream.
TEST(AudioTrackJob, AnAudioFileTakesTheChosenTrackOfAll) {
  const auto profile = AudioProfile();
  const auto item = ProbeAccepted(TwoLanguageFile(), true);
  ASSERT_NE(item, nullptr);
  ApplyProfileToItem(*item, profile.get());
  item->Info.AudioTrack = {.All = true, .Track = 1};
  TScratchFolder folder;
  const TItemJob job = BuildItemJob(*item, folder.Path(), false);
  EXPECT_EQ(job.Output.AudioStreams, std::vector<int>{2});
  EXPECT_TRUE(job.OneAudioTrack);
}

}  // namespace
}  // namespace zephrion::test
