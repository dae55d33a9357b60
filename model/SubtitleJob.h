// The subtitle half of job building: what the output's container carries, and the item's subtitle choice
// turned into the input and output records (a kept stream with the codec the container takes, or a burn
// filter placed on the scaled picture).
#pragma once

#include <string>
#include <vector>

#include "encoder/FFEncodeOptions.h"
#include "model/MediaInfo.h"

namespace zephrion {

// What an output container takes as subtitle streams.
enum class TSubtitleCarriage {
  None,     // no subtitles (AVI, WMV, FLV, MPEG, audio files ...)
  Any,      // text and pictures, copied (Matroska)
  MovText,  // text as mov_text (MP4, MOV, 3GP)
  WebVtt,   // text as WebVTT (WebM)
};
TSubtitleCarriage SubtitleCarriageOf(const std::string& outputExt);  // extension without dot

// What probing found that the subtitle choice needs.
struct TSubtitleSources {
  std::vector<TSubtitleTrack> Tracks;  // the file's subtitle tracks in stream order
  int VideoStream = -1;                // the streams the output takes otherwise, -1: none
  int AudioStream = -1;
};

enum class TSubtitleRefusal {
  None,
  NoSuchTrack,       // the chosen track is not in the file (or no file was added)
  NotCarried,        // the container takes no subtitles: burn them
  BitmapNotCarried,  // a picture track into a container of text subtitles: burn it
};

// Fills the records for the item's choice: none (or an output without pictures) gets no subtitle stream;
// keep maps the chosen track (an added file as the second input) with the codec the container takes; burn
// puts the libraries' "subtitles" filter ahead of the item's own filters for text, and has the engine blend
// a picture track into the decoded pictures. Returns the refusal; the records are then unchanged.
TSubtitleRefusal ApplySubtitleChoice(const TMediaInfo& item, const TSubtitleSources& sources, TInputOptions& input,
                                     TOutputOptions& output);

// The chosen track (the added file's for kAddedSubtitleTrack), nullptr when there is none.
const TSubtitleTrack* ChosenSubtitleTrack(const TSubtitleChoice& choice, const std::vector<TSubtitleTrack>& tracks);

// The subtitles a preview of the item shows: those it keeps or burns, the file's track or the added file.
struct TSubtitlePreview {
  int Stream = -1;       // a picture subtitle stream of the item's file, blended by the player; -1: none
  std::string TextFile;  // a file whose text subtitles the player draws, empty: none
  int TextTrack = -1;    // ... its subtitle track counted among its subtitle streams, -1: its first
};
TSubtitlePreview PreviewSubtitles(const TMediaInfo& item);

// A filter option value quoted for a filter graph description (both of its escaping levels).
std::string FilterGraphValue(const std::string& value);

}  // namespace zephrion
