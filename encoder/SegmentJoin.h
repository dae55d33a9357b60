// The join of a split conversion: the video of its segment files, one after another, and every stream of
// the file that carries the rest (sound, subtitles), copied packet by packet into the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephrion {

struct TSegmentFile {
  std::string FileName;  // holds one video stream
  int64_t Offset = 0;    // microseconds from the output's start to the file's first picture
  int64_t From = 0;      // microseconds of the file: its pictures before this are left out
};

// Writes Output in the format of Muxer from Segments (in order) and, when Rest is not empty, every stream
// of Rest; with RestToVideoEnd (the pictures stopped early) only what the rest holds before the last
// picture ends. Empty on success, else the failure (a file name and the library's text); a failed join
// may leave a partial Output, which the caller deletes.
std::string JoinSegments(const std::vector<TSegmentFile>& segments, const std::string& rest, const std::string& output,
                         const std::string& muxer, bool restToVideoEnd = false);

}  // namespace zephrion
