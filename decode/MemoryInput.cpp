/*
 * Serves a byte range to the library through two callbacks sharing one Position, kept within 0 to
 * Size: Read copies from there and advances it, Seek moves it. The context holds this object's
 * address, so the object must stay where it was built.
 */
#include "decode/MemoryInput.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/LibraryHolders.h"

namespace zephrion {
namespace {

constexpr int kBufferSize = 4096;

}  // namespace

void TMemoryInput::TIODeleter::operator()(AVIOContext* io) const {
  // The context's buffer may have been replaced by the library: free the one it holds now.
  av::av_freep(&io->buffer);
  // Frees the context structure alone, so the buffer has to go first.
  av::avio_context_free(&io);
}

TMemoryInput::TMemoryInput(const uint8_t* data, size_t size) : Data(data), Size(size) {
  TAvMemoryPtr<unsigned char> buffer(static_cast<unsigned char*>(av::av_malloc(kBufferSize)));
  if (buffer == nullptr) throw std::bad_alloc();
  IO.reset(av::avio_alloc_context(buffer.get(), kBufferSize, 0, this, Read, nullptr, Seek));
  if (IO == nullptr) throw std::bad_alloc();
  buffer.release();  // the context owns it now
}

int TMemoryInput::Read(void* opaque, uint8_t* buffer, int size) {
  auto& input = *static_cast<TMemoryInput*>(opaque);
  // A negative request counts as zero. With Size 10 and Position 8, a request for 4 copies 2.
  const size_t count = std::min(static_cast<size_t>(std::max(size, 0)), input.Size - input.Position);
  if (count == 0) return AVERROR_EOF;
  std::memcpy(buffer, input.Data + input.Position, count);
  input.Position += count;
  return static_cast<int>(count);
}

int64_t TMemoryInput::Seek(void* opaque, int64_t offset, int whence) {
  auto& input = *static_cast<TMemoryInput*>(opaque);
  const auto size = static_cast<int64_t>(input.Size);
  // A size query returns the length and leaves Position alone.
  if ((whence & AVSEEK_SIZE) != 0) return size;
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      if (__builtin_add_overflow(static_cast<int64_t>(input.Position), offset, &target)) return AVERROR(EINVAL);
      break;
    case SEEK_END:
      if (__builtin_add_overflow(size, offset, &target)) return AVERROR(EINVAL);
      break;
    default:
      return AVERROR(EINVAL);
  }
  // A target equal to size is valid, and the next Read then reports end of file; a refused seek
  // leaves Position unchanged.
  if (target < 0 || target > size) return AVERROR(EINVAL);
  input.Position = static_cast<size_t>(target);
  return target;
}

}  // namespace zephrion
