// The lines of an option text block ("name=value" lines separated by CR LF, CR, LF or "<CRLF>"), read
// once for the engine that applies them and for the encoder component that picks the stream options.
#pragma once

#include <string>
#include <vector>

namespace zephrion {

struct TOptionLine {
  std::string Name;   // lower case, everything before the first "="
  std::string Value;  // everything after it; empty when the line has no "="
};

// The lines in their order; the block is trimmed first, so it has no empty first or last line.
std::vector<TOptionLine> OptionTextLines(const std::string& text);

}  // namespace zephrion
