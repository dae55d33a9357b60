// The audio tracks of a source file and which of them an item converts: one track (the default one unless
// the user picks another) or all of them, as far as the output's container holds several.
#pragma once

#include <string>
#include <vector>

namespace zephrion {

class TMediaInfo;

// One audio stream of the source as probing found it.
struct TAudioTrackInfo {
  int StreamIndex = -1;  // the stream's index in the file
  std::string Language;  // the stream's language tag ("eng", "chi"), empty when the file gives none
  std::string Codec;     // codec name ("aac", "mp2")
  int Channels = 0;
  std::string Title;     // the stream's title, empty when the file gives none
  bool Default = false;  // the file flags it as the default track
};

using TAudioTracks = std::vector<TAudioTrackInfo>;

// What the user chose for an item.
struct TAudioTrackChoice {
  bool All = false;  // every track (where the container holds one only: Track)
  int Track = -1;    // position among the file's audio tracks (0: the first); -1: the default track

  bool operator==(const TAudioTrackChoice&) const = default;
};

// The position of the track flagged default, else the first; -1 without tracks.
int DefaultAudioTrack(const TAudioTracks& tracks);

// The position of the single track a choice takes: its Track when that exists, else the default track.
int ChosenAudioTrack(const TAudioTracks& tracks, const TAudioTrackChoice& choice);

// Whether a video file of that extension (without dot) holds several audio tracks.
bool ContainerHoldsSeveralAudioTracks(const std::string& extension);
// Whether the item's output does: a video profile whose container holds several (an audio file holds one).
bool OutputHoldsSeveralAudioTracks(const TMediaInfo& item);

// The stream indexes an output converts, in order: every track for All into a container that holds several,
// else the chosen one; empty without tracks.
std::vector<int> ChosenAudioStreams(const TAudioTracks& tracks, const TAudioTrackChoice& choice, bool holdsSeveral);

// "2: eng, aac, 6 ch, Commentary" (position from 1; the parts the file does not give are left out).
std::string AudioTrackText(const TAudioTracks& tracks, int position);
// One AudioTrackText line per track, each indented by two blanks.
std::string AudioTrackLines(const TAudioTracks& tracks);

}  // namespace zephrion
