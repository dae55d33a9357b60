/*
 * Splits file names at their last "/" and completes folder names by text alone, never asking the
 * file system.
 */
#include "media/PathText.h"

namespace zephrion {

std::string WideExtractFilePath(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string WideExtractFileName(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string WideIncludeTrailingDelimiter(const std::string& path) {
  // An empty path becomes "/", the root folder.
  return !path.empty() && path.back() == '/' ? path : path + '/';
}

}  // namespace zephrion
