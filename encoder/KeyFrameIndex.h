// Where a file's video key frames are: the times a segment of it can be decoded from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephrion {

// The times of the key frames of the file's main video stream, in microseconds from the file's start (as
// a start time counts them), in file order; empty when the file cannot be read or has no video.
std::vector<int64_t> ReadKeyFrameTimes(const std::string& fileName);

}  // namespace zephrion
