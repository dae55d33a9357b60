// Texts and small services the media components share: media times, library error texts, whole-file
// reads, metadata look-ups and media type names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/Av.h"
#include "media/LibraryHolders.h"

namespace zephrion {

// "HH:MM:SS.mmm" from microseconds (hours are not wrapped at 24; a negative time gets a leading "-"),
// "N/A" for AV_NOPTS_VALUE.
std::string FormatMediaTime(int64_t microseconds);

// The program's own code for a local input that is neither a file nor a device (a named pipe, a socket):
// opening one would wait for a writer that may never come.
inline constexpr int kErrorNotAFile = FFERRTAG('Z', 'N', 'F', 'L');

// Name + ": " + the text for a library error code; a code without one reads "Error number %d occurred",
// followed by the library's own description in parentheses when it has one
// ("Error number -28 occurred (No space left on device)").
std::string LibraryErrorText(const std::string& name, int code);

// A whole file in library memory, followed by one zero byte; Size counts that byte.
struct TFileBuffer {
  TAvMemoryPtr<char> Data;
  size_t Size = 0;
};

// 0 with Buffer filled; -1 when the file cannot be opened or read; AVERROR(ENOMEM) (-12) when memory is short.
int ReadFileToBuffer(const std::string& fileName, TFileBuffer& buffer);

// The first value stored under exactly Key, else DefaultValue.
std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& defaultValue);

// "Video", "Audio", "Data", "Subtitle", "Attachment"; "Unknown" for anything else.
std::string MediaTypeName(int mediaType);

}  // namespace zephrion
