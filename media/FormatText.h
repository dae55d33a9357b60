// printf-style formatting into a std::string, for messages and report lines.
#pragma once

#include <cstdarg>
#include <string>

namespace zephrion {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextList(const char* format, va_list arguments);

}  // namespace zephrion
