/*
 * Decides whether writing an output would destroy an input. Both names go through stat first, and
 * its outcome picks the test: identity of the files, a plain no, or a comparison of resolved
 * paths. OutputIsInputRefusal applies this to each input in turn and stops at the first match.
 */
#include "media/SameFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zephrion {
namespace {

bool IsStream(const struct stat& status) {
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

enum class TLookup { Exists, Missing, Unknown };

// stat follows symbolic links, so a dangling link counts as Missing. Errors such as EACCES leave
// existence open, hence Unknown.
TLookup LookUp(const std::string& name, struct stat& status) {
  if (::stat(name.c_str(), &status) == 0) return TLookup::Exists;
  return errno == ENOENT || errno == ENOTDIR ? TLookup::Missing : TLookup::Unknown;
}

// An output not yet created still gets a comparable path, because weakly_canonical accepts a
// missing tail. Errors fall back to textual normalising instead of throwing.
std::filesystem::path ResolvedPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) return std::filesystem::path(name).lexically_normal();
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

}  // namespace

bool IsSameFile(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  struct stat one {};
  struct stat other {};
  const TLookup firstLookup = LookUp(first, one);
  const TLookup secondLookup = LookUp(second, other);
  if (firstLookup == TLookup::Exists && secondLookup == TLookup::Exists)
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino && !IsStream(one);
  // A name that does not exist is not a file that does; names that cannot be looked at go by their paths.
  if ((firstLookup == TLookup::Missing) != (secondLookup == TLookup::Missing)) return false;
  return ResolvedPath(first) == ResolvedPath(second);
}

std::string OutputIsInputRefusal(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs)
    if (IsSameFile(output, input))
      return "Cannot write " + output + ": it is the input file " + input + " (an input is never overwritten)";
  return {};
}

}  // namespace zephrion
