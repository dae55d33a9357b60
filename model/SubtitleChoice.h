// Subtitles of an item: the tracks its file holds, what the user chose to do with them (drop them, keep one
// as a subtitle stream of the output, or burn one into the picture), and a subtitle file added to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zephrion {

enum class TSubtitleMode { None, Keep, Burn };

struct TSubtitleTrack {
  int StreamIndex = -1;  // the stream's number in its file
  std::string Language;  // the language tag the file states ("eng", "chi"), empty when none
  std::string Codec;     // the codec's short name ("ass", "subrip", "dvd_subtitle")
  bool Bitmap = false;   // pictures (DVD, DVB, Blu-ray), else text
};

// Track number of the added subtitle file.
inline constexpr int kAddedSubtitleTrack = -1;

// A subtitle file the user added to an item.
struct TAddedSubtitle {
  std::string SourcePath;            // the file the user chose
  std::string LibraryPath;           // the same text in UTF-8, as the libraries read it (the file itself when it was)
  std::string Encoding;              // the encoding it was found in ("UTF-8", "UTF-16LE", "UTF-16BE", "GB18030")
  TSubtitleTrack Track;              // its one stream (StreamIndex 0)
  std::shared_ptr<const void> Copy;  // owns the UTF-8 copy LibraryPath names, when one was made
};

struct TSubtitleChoice {
  TSubtitleMode Mode = TSubtitleMode::None;
  int Track = 0;         // the file's subtitle track counted from 0, or kAddedSubtitleTrack
  TAddedSubtitle Added;  // LibraryPath empty: no file added
  bool HasAddedFile() const { return !Added.LibraryPath.empty(); }
};

}  // namespace zephrion
