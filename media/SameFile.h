// Whether two names stand for one file, so that no output is ever written over an input.
#pragma once

#include <string>
#include <vector>

namespace zephrion {

// True when both local names stand for one file: the same device and inode when both exist (so "./x", a
// symbolic link to x and a hard link of x all are x), else the same path once ".", ".." and the symbolic
// links of the part that exists are resolved. A terminal, pipe or socket is read and written as a stream
// and never counts as one file with itself.
bool IsSameFile(const std::string& first, const std::string& second);

// Empty when Output is none of Inputs; otherwise the refusal, naming both.
std::string OutputIsInputRefusal(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace zephrion
