// A subtitle file the user adds to an item (.srt, .ass, .ssa, .vtt): its text encoding found (UTF-8,
// UTF-16 with its byte-order mark, else GB18030), a UTF-8 copy made for the libraries when it is in another,
// and the libraries' reading of its one subtitle stream checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "batch/BatchText.h"
#include "model/SubtitleChoice.h"

namespace zephrion {

// A UTF-8 copy of a subtitle file in a folder of the process's own below the system's temporary folder;
// removed with the holder.
class TSubtitleCopy {
 public:
  explicit TSubtitleCopy(std::string path) : Path(std::move(path)) {}
  ~TSubtitleCopy();
  TSubtitleCopy(const TSubtitleCopy&) = delete;
  TSubtitleCopy& operator=(const TSubtitleCopy&) = delete;
  const std::string& FilePath() const { return Path; }

 private:
  std::string Path;
};

struct TSubtitleFileResult {
  bool Readable = false;
  TAddedSubtitle Added;  // when Readable; its Copy is a TSubtitleCopy
  TBatchText Problem;    // SubtitleFileUnreadable, when not Readable
};

// The subtitle file types taken, with their dots (".srt", ".ass", ".ssa", ".vtt").
const std::vector<std::string>& SubtitleFileExtensions();
// True when the name ends in one of them, in either letter case.
bool IsSubtitleFileName(const std::string& path);

// Reads and checks the file; never throws. The media libraries must be loaded.
TSubtitleFileResult ReadSubtitleFile(const std::string& path);

// The file's text in UTF-8 and the name of the encoding it was found in; false when it is in none of them
// (the bytes are neither UTF-8, UTF-16 with a byte-order mark nor GB18030).
bool DecodeSubtitleText(const std::string& bytes, std::string& utf8, std::string& encoding);

}  // namespace zephrion
