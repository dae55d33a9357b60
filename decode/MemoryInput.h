// Input from bytes in memory for TCustomDecoder::LoadFile: an AVIOContext that reads and seeks over a
// buffer the caller keeps alive for as long as the input is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/Av.h"

namespace zephrion {

class TMemoryInput {
 public:
  // Throws std::bad_alloc when the library cannot allocate the context.
  TMemoryInput(const uint8_t* data, size_t size);
  TMemoryInput(const TMemoryInput&) = delete;
  TMemoryInput& operator=(const TMemoryInput&) = delete;

  AVIOContext* Context() const { return IO.get(); }

 private:
  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  struct TIODeleter {
    void operator()(AVIOContext* io) const;
  };

  const uint8_t* Data;
  size_t Size;
  size_t Position = 0;
  std::unique_ptr<AVIOContext, TIODeleter> IO;
};

}  // namespace zephrion
