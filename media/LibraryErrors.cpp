#include "media/LibraryErrors.h"

#include <cerrno>
#include <cstdio>

namespace zephrion {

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

}  // namespace zephrion
