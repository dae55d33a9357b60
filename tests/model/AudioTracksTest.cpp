// Which audio tracks an item converts: the default track, a chosen one, all of them where the container
// holds several.
#include <gtest/gtest.h>

#include "model/AudioTracks.h"

namespace zephrion {
namespace {

TAudioTracks Tracks(std::initializer_list<bool> defaults) {
  TAudioTracks tracks;
  int stream = 1;
  for (const bool flagged : defaults) tracks.push_back({.StreamIndex = stream++, .Default = flagged});
  return tracks;
}

TEST(AudioTracks, TheChoiceNamesTheStreamsToConvert) {
  const struct {
    TAudioTracks Tracks;
    TAudioTrackChoice Choice;
    bool HoldsSeveral;
    std::vector<int> Streams;
  } cases[] = {
      {Tracks({false, false}), {}, true, {1}},            // the first when none is flagged
      {Tracks({false, true, true}), {}, true, {2}},       // the first flagged default
      {Tracks({false, true}), {.Track = 0}, true, {1}},   // the user's over the flag
      {Tracks({false, false}), {.Track = 5}, true, {1}},  // a track that is not there: the default
      {Tracks({false, false, false}), {.All = true}, true, {1, 2, 3}},
      {Tracks({false, true}), {.All = true}, false, {2}},               // one track only: the default
      {Tracks({false, false}), {.All = true, .Track = 1}, false, {2}},  // ... or the one picked
      {{}, {.All = true}, true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChosenAudioStreams(c.Tracks, c.Choice, c.HoldsSeveral), c.Streams);
}

TEST(AudioTracks, VideoContainersThatHoldSeveralTracks) {
  for (const char* several : {"mkv", "mp4", "mov", "ts", "webm", "avi"})
    EXPECT_TRUE(ContainerHoldsSeveralAudioTracks(several));
  for (const char* one : {"mp3", "mp2", "flv", "wmv", "mpg", ""}) EXPECT_FALSE(ContainerHoldsSeveralAudioTracks(one));
}

TEST(AudioTracks, TheTextLeavesOutWhatTheFileDoesNotSay) {
  const TAudioTracks tracks = {
      {.StreamIndex = 1, .Language = "chi", .Codec = "ac3", .Channels = 6, .Title = "导演评论"},
      {.StreamIndex = 2, .Codec = "mp2"}};
  EXPECT_EQ(AudioTrackText(tracks, 0), "1: chi, ac3, 6 ch, 导演评论");
  EXPECT_EQ(AudioTrackText(tracks, 1), "2: mp2");
  EXPECT_EQ(AudioTrackLines(tracks), "  1: chi, ac3, 6 ch, 导演评论\n  2: mp2\n");
}

}  // namespace
}  // namespace zephrion
