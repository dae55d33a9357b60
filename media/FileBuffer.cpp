#include "media/FileBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "media/Av.h"

namespace zephrion {

namespace {

// Closes the descriptor when the read is over.
class TDescriptor {
 public:
  explicit TDescriptor(int descriptor) : Descriptor(descriptor) {}
  ~TDescriptor() {
    if (Descriptor >= 0) ::close(Descriptor);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return Descriptor; }

 private:
  int Descriptor;
};

}  // namespace

int ReadFileToBuffer(const std::string& fileName, TFileBuffer& buffer) {
  const TDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode)) return -1;

  // The size is only a first guess: files of /proc and pipes report none, and a file may grow while read.
  size_t capacity = static_cast<size_t>(status.st_size) + 1;
  if (capacity < 4096) capacity = 4096;
  TAvMemoryPtr<char> data(static_cast<char*>(av::av_malloc(capacity)));
  if (!data) return AVERROR(ENOMEM);
  size_t used = 0;
  for (;;) {
    if (used + 1 == capacity) {
      const size_t larger = capacity * 2;
      char* grown = static_cast<char*>(av::av_realloc(data.get(), larger));
      if (grown == nullptr) return AVERROR(ENOMEM);  // the old block is still held and freed by Data
      static_cast<void>(data.release());
      data.reset(grown);
      capacity = larger;
    }
    const ssize_t count = ::read(file.Get(), data.get() + used, capacity - 1 - used);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return -1;
    if (count == 0) break;
    used += static_cast<size_t>(count);
  }
  data.get()[used] = '\0';
  buffer.Data = std::move(data);
  buffer.Size = used + 1;
  return 0;
}

}  // namespace zephrion
