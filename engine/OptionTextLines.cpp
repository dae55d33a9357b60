/*
 * Cuts a block of option text into name and value pairs, after trimming it and reducing its line
 * breaks to line feeds so that one search finds each line end.
 */
#include "engine/OptionTextLines.h"

#include "engine/OptionText.h"

namespace zephrion {

std::vector<TOptionLine> OptionTextLines(const std::string& text) {
  std::vector<TOptionLine> lines;
  std::string rest = NormaliseLineBreaks(TrimText(text));
  while (!rest.empty()) {
    const size_t lineEnd = rest.find('\n');
    const std::string line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string::npos ? std::string() : rest.substr(lineEnd + 1);
    // Only the first equals sign splits: "a=b=c" gives the name "a" and the value "b=c".
    const size_t equals = line.find('=');
    lines.push_back({LowerCase(line.substr(0, equals)), equals == std::string::npos ? "" : line.substr(equals + 1)});
  }
  return lines;
}

}  // namespace zephrion
