// Taking away an output file a job made: only regular files go (devices and pipes an output was written to
// stay), named as the job names them (with or without the Unicode prefix).
#pragma once

#include <string>

namespace zephrion {

// An output file that was created but never received a byte.
void DeleteEmptyOutput(const std::string& fileName);
// An output file whatever it holds (a run that failed while writing leaves a file that does not open).
void DeleteOutput(const std::string& fileName);

}  // namespace zephrion
