/*
 * Deletes a job's output by its local path, once stat has shown that the path exists and is a
 * regular file; one of the two functions also asks for a size of zero.
 */
#include "engine/OutputRemoval.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/OptionText.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

std::string LocalPath(const std::string& fileName) {
  // sizeof counts the prefix's closing null character, hence the minus one.
  return StartsWith(fileName, kUnicodePrefix) ? fileName.substr(sizeof kUnicodePrefix - 1) : fileName;
}

}  // namespace

void DeleteEmptyOutput(const std::string& fileName) {
  const std::string path = LocalPath(fileName);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) ::unlink(path.c_str());
}

void DeleteOutput(const std::string& fileName) {
  const std::string path = LocalPath(fileName);
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(path.c_str());
}

}  // namespace zephrion
