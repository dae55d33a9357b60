// A whole file read into library memory, for the library calls that take a text in memory.
#pragma once

#include <cstddef>
#include <string>

#include "media/LibraryHolders.h"

namespace zephrion {

// A whole file in library memory, followed by one zero byte; Size counts that byte.
struct TFileBuffer {
  TAvMemoryPtr<char> Data;
  size_t Size = 0;
};

// 0 with Buffer filled; -1 when the file cannot be opened or read; AVERROR(ENOMEM) (-12) when memory is short.
int ReadFileToBuffer(const std::string& fileName, TFileBuffer& buffer);

}  // namespace zephrion
