// File names as text: UTF-8 with "/" as the only path delimiter (":" is an ordinary character of a Linux
// name); paths have no length limit.
#pragma once

#include <string>

namespace zephrion {

// Up to and including the last "/" ("" when there is none), and the part after it.
std::string WideExtractFilePath(const std::string& fileName);
std::string WideExtractFileName(const std::string& fileName);
// Path with a "/" at its end.
std::string WideIncludeTrailingDelimiter(const std::string& path);

}  // namespace zephrion
