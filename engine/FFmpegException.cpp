/*
 * Formats the whole message before throwing, so va_end has already run when the exception leaves.
 */
#include "engine/FFmpegException.h"

#include <cstdarg>

namespace zephrion {

void RaiseFmt(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatTextList(format, arguments);
  va_end(arguments);
  throw FFmpegException(text);
}

}  // namespace zephrion
