#include "media/WholeFileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "media/PathText.h"

namespace zephrion {
namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr std::string_view kTemporaryPrefix = ".zephrion-";
constexpr int kTemporaryLetters = 8;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// A writer creates its temporary and locks it a moment later: an empty one younger than this may be in
// between.
constexpr auto kJustCreated = std::chrono::seconds(10);

bool IsTemporaryName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters || !name.starts_with(kTemporaryPrefix)) return false;
  return name.substr(kTemporaryPrefix.size()).find_first_not_of(std::string_view(kLetters, sizeof kLetters - 1)) ==
         std::string_view::npos;
}

// A name of the folder (ending in "/") that no file has, created empty for writing and locked; -1 with errno
// set.
int CreateTemporaryFile(const std::string& folder, std::string& name) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = folder + std::string(kTemporaryPrefix);
    for (int i = 0; i < kTemporaryLetters; ++i) name += kLetters[letter(random)];
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0 && errno == EEXIST) continue;
    if (file >= 0) ::flock(file, LOCK_EX);  // nobody else knows the name yet: it never waits
    return file;
  }
  return -1;
}

int WriteAll(int file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ::fsync(file) == 0 ? 0 : errno;
}

// Removes the temporary when no writer holds it; false when one does or it is not a stale temporary.
bool RemoveIfStale(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return false;
  bool removed = false;
  struct stat opened {};
  struct stat named {};
  if (::flock(file, LOCK_EX | LOCK_NB) == 0 && ::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) &&
      ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
    const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(opened.st_mtime);
    if (opened.st_size > 0 || age > kJustCreated) removed = ::unlink(path.c_str()) == 0;
  }
  ::close(file);
  return removed;
}

}  // namespace

int WriteWholeFile(const std::string& fileName, std::string_view bytes) {
  if (fileName.empty()) return ENOENT;
  // A file that may not be written is not replaced either.
  if (::access(fileName.c_str(), F_OK) == 0 && ::access(fileName.c_str(), W_OK) != 0) return errno;
  const std::string folder = WideExtractFilePath(fileName);
  std::string temporary;
  const int file = CreateTemporaryFile(folder, temporary);
  if (file < 0) return errno;
  // The lock stays until the temporary has taken the name: a start that clears stale temporaries meanwhile
  // leaves it alone. Every byte is on the disk before the rename, so closing it afterwards loses nothing.
  int error = WriteAll(file, bytes);
  if (error == 0 && ::rename(temporary.c_str(), fileName.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  ::close(file);
  if (error != 0) return error;
  // The new name itself reaches the disk with the folder.
  if (const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return 0;
}

int RemoveStaleTemporaries(const std::string& folder) {
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Links, folders and other kinds of that name are not ours: RemoveIfStale opens plain files only.
    if (IsTemporaryName(it->path().filename().string()) && RemoveIfStale(it->path().string())) ++removed;
  }
  return removed;
}

}  // namespace zephrion
