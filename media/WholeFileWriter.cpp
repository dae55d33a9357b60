#include "media/WholeFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "media/PathText.h"

namespace zephrion {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// A name of the folder (ending in "/") that no file has, created empty for writing; -1 with errno set.
int CreateTemporaryFile(const std::string& folder, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    name = folder + ".zephrion-";
    for (int i = 0; i < 8; ++i) name += kLetters[letter(random)];
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file >= 0 || errno != EEXIST) return file;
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

}  // namespace

int WriteWholeFile(const std::string& fileName, std::string_view bytes) {
  if (fileName.empty()) return ENOENT;
  // A file that may not be written is not replaced either.
  if (::access(fileName.c_str(), F_OK) == 0 && ::access(fileName.c_str(), W_OK) != 0) return errno;
  const std::string folder = WideExtractFilePath(fileName);
  std::string temporary;
  const int file = CreateTemporaryFile(folder, temporary);
  if (file < 0) return errno;
  int error = WriteAll(file, bytes);
  if (::close(file) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), fileName.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  // The new name itself reaches the disk with the folder.
  if (const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return 0;
}

}  // namespace zephrion
