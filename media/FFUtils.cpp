#include "media/FFUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <utility>

namespace zephrion {

std::string FormatMediaTime(int64_t microseconds) {
  if (microseconds == AV_NOPTS_VALUE) return "N/A";
  // Magnitude as unsigned so that the most negative times still format.
  const bool negative = microseconds < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
  const uint64_t totalSeconds = magnitude / 1000000;
  char text[64];
  std::snprintf(text, sizeof text, "%s%.2" PRIu64 ":%.2d:%.2d.%.3d", negative ? "-" : "", totalSeconds / 3600,
                static_cast<int>(totalSeconds / 60 % 60), static_cast<int>(totalSeconds % 60),
                static_cast<int>(magnitude % 1000000 / 1000));
  return text;
}

namespace {

const char* ErrorMeaning(int code) {
  switch (code) {
    case AVERROR_PATCHWELCOME:
      return "Not yet implemented in FFmpeg";
    case AVERROR_PROTOCOL_NOT_FOUND:
      return "Unsupported network protocol";
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
    case AVERROR(EILSEQ):  // the value of the old "unknown format" code
      return "Unknown format";
    case AVERROR(EDOM):  // a file name without the frame number pattern an image sequence needs
      return "Number syntax expected in filename";
    case AVERROR_EOF:
      return "End of file";
    case AVERROR_INVALIDDATA:
    case AVERROR(EINVAL):
      return "Invalid data found when processing input";
    case AVERROR(ENOMEM):
      return "Not enough memory";
    case AVERROR(EIO):
      return "I/O error";
    case AVERROR(ENOENT):
      return "No such file or directory";
    case kErrorNotAFile:
      return "Not a file or a device (named pipes and sockets are not read)";
    default:
      return nullptr;
  }
}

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

std::string LibraryErrorText(const std::string& name, int code) {
  if (const char* meaning = ErrorMeaning(code)) return name + ": " + meaning;
  char text[64];
  std::snprintf(text, sizeof text, "Error number %d occurred", code);
  // The library's own description, when it has one (for system error codes: the system's text).
  char description[AV_ERROR_MAX_STRING_SIZE * 2] = "";
  if (av::av_strerror(code, description, sizeof description) == 0 && description[0] != '\0')
    return name + ": " + text + " (" + description + ")";
  return name + ": " + text;
}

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

std::string MetadataValue(const AVDictionary* metadata, const std::string& key, const std::string& defaultValue) {
  const AVDictionaryEntry* entry = av::av_dict_get(metadata, key.c_str(), nullptr, AV_DICT_MATCH_CASE);
  return entry != nullptr ? entry->value : defaultValue;
}

std::string MediaTypeName(int mediaType) {
  switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO:
      return "Video";
    case AVMEDIA_TYPE_AUDIO:
      return "Audio";
    case AVMEDIA_TYPE_DATA:
      return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
      return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "Attachment";
    default:
      return "Unknown";
  }
}

}  // namespace zephrion
