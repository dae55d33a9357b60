#include "decode/FormatText.h"

#include <cstdarg>
#include <cstdio>

namespace zephrion {

std::string FormatText(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return {};
  if (static_cast<size_t>(length) < sizeof text) return std::string(text, static_cast<size_t>(length));
  // Long texts (metadata values): format again into a buffer of the exact size.
  std::string longText(static_cast<size_t>(length) + 1, '\0');
  va_start(arguments, format);
  std::vsnprintf(longText.data(), longText.size(), format, arguments);
  va_end(arguments);
  longText.resize(static_cast<size_t>(length));
  return longText;
}

}  // namespace zephrion
