// Formatting and file helpers shared by the windows and the job builder. Stateless.
#pragma once

#include <cstdint>
#include <string>

#include "encoder/FFEncodeOptions.h"
#include "model/CommaText.h"

namespace zephrion {

class TPFTools {
 public:
  // "%.2d:%.2d:%.2d.%.3d" of hours (not limited to 24), minutes, seconds and milliseconds.
  static std::string FormatDuration(int64_t microseconds);
  // The text after the first StartMarker up to the next EndMarker; empty when no EndMarker follows.
  static std::string ExtractBetween(const std::string& text, const std::string& startMarker,
                                    const std::string& endMarker);
  // Text without the blanks and control characters at both ends.
  static std::string Trim(const std::string& text);
  // Count letters drawn uniformly from A-Z and a-z.
  static std::string RandomLetters(int count);
  // "1.00KB" ... "1.00TB"; empty below 1024 bytes.
  static std::string FormatSize(int64_t bytes);
  static void ResetInputOptions(TInputOptions& options) { options = TInputOptions{}; }
  static void ResetOutputOptions(TOutputOptions& options) { options = TOutputOptions{}; }
  // Every file below Folder, sub-folders searched where they occur, whose extension (with its dot, in
  // upper case) occurs in the upper-cased Extensions text. Empty when Folder is not a folder.
  static TStringList FindFiles(const std::string& folder, const std::string& extensions);
};

}  // namespace zephrion
