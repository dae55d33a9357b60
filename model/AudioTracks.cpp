/*
 * Decides which audio tracks of a source are converted and describes tracks as text.
 * ChosenAudioStreams either takes every track or asks ChosenAudioTrack for one, which falls back
 * on DefaultAudioTrack. Positions count within the track list, while a StreamIndex counts within
 * the file; ChosenAudioStreams turns the first into the second.
 */
#include "model/AudioTracks.h"

#include <algorithm>
#include <array>

#include "model/MediaInfo.h"

namespace zephrion {

int DefaultAudioTrack(const TAudioTracks& tracks) {
  if (tracks.empty()) return -1;
  const auto flagged = std::find_if(tracks.begin(), tracks.end(), [](const TAudioTrackInfo& t) { return t.Default; });
  return flagged == tracks.end() ? 0 : static_cast<int>(flagged - tracks.begin());
}

int ChosenAudioTrack(const TAudioTracks& tracks, const TAudioTrackChoice& choice) {
  // The size is cast to int so that -1 is not compared as a huge unsigned number. Track 3 of a
  // two-track file also gets the default.
  if (choice.Track >= 0 && choice.Track < static_cast<int>(tracks.size())) return choice.Track;
  return DefaultAudioTrack(tracks);
}

bool ContainerHoldsSeveralAudioTracks(const std::string& extension) {
  // The comparison is exact: "MKV" or ".mkv" does not match.
  static constexpr std::array<const char*, 10> kSeveral = {"mkv", "mp4", "m4v",  "mov",  "3gp",
                                                           "3g2", "ts",  "m2ts", "webm", "avi"};
  return std::any_of(kSeveral.begin(), kSeveral.end(), [&](const char* name) { return extension == name; });
}

bool OutputHoldsSeveralAudioTracks(const TMediaInfo& item) {
  // An item without a profile is judged by its extension alone.
  const bool audioProfile = item.Profile != nullptr && item.Profile->VideoChoices.empty();
  return !audioProfile && ContainerHoldsSeveralAudioTracks(item.OutputExt);
}

std::vector<int> ChosenAudioStreams(const TAudioTracks& tracks, const TAudioTrackChoice& choice, bool holdsSeveral) {
  std::vector<int> streams;
  if (choice.All && holdsSeveral) {
    for (const TAudioTrackInfo& track : tracks) streams.push_back(track.StreamIndex);
    return streams;
  }
  // Only an empty list gives -1, which leaves the result empty.
  if (const int position = ChosenAudioTrack(tracks, choice); position >= 0)
    streams.push_back(tracks[position].StreamIndex);
  return streams;
}

std::string AudioTrackText(const TAudioTracks& tracks, int position) {
  // A position outside the list makes at() throw std::out_of_range.
  const TAudioTrackInfo& track = tracks.at(position);
  std::string text = std::to_string(position + 1) + ":";
  std::string parts;
  const auto add = [&parts](const std::string& part) {
    // The first part present follows a blank, later ones a comma: position 1 with no language,
    // "aac" and 6 channels gives "2: aac, 6 ch".
    if (!part.empty()) parts += (parts.empty() ? " " : ", ") + part;
  };
  add(track.Language);
  add(track.Codec);
  if (track.Channels > 0) add(std::to_string(track.Channels) + " ch");
  add(track.Title);
  return text + parts;
}

std::string AudioTrackLines(const TAudioTracks& tracks) {
  std::string lines;
  for (size_t position = 0; position < tracks.size(); ++position)
    lines += "  " + AudioTrackText(tracks, static_cast<int>(position)) + "\n";
  return lines;
}

}  // namespace zephrion
