// The error of the engine: every failing option, open or run step raises it with its message text.
#pragma once

#include <stdexcept>
#include <string>

#include "media/FormatText.h"

namespace zephrion {

class FFmpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises FFmpegException with a printf-style message.
[[noreturn]] void RaiseFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zephrion
