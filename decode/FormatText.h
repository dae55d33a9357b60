// printf-style formatting into a std::string, for the decoder's messages and report lines.
#pragma once

#include <string>

namespace zephrion {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zephrion
