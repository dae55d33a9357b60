/*
 * Opens a media file, or attaches to a context opened elsewhere, and keeps its stream counts,
 * first stream indexes and size for the getters. Both LoadFile forms go through OpenContext, which
 * checks the libraries, closes the previous file, opens and probes the new one and ends in
 * ScanStreams. The readers use FFormatContext; FOwnedContext holds the same pointer just when it
 * was opened here, so that CloseFile does not free somebody else's context. CloseFile and
 * ScanStreams are virtual, and a derived class hooks its own state into them.
 */
#include "decode/CustomDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "media/DurationEstimate.h"
#include "media/FFLoad.h"
#include "media/FileSystem.h"
#include "media/LibraryErrors.h"
#include "media/LibraryLookups.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

const char* DictionaryValue(const AVDictionary* dictionary, const char* key) {
  const AVDictionaryEntry* entry = av::av_dict_get(dictionary, key, nullptr, AV_DICT_MATCH_CASE);
  return entry != nullptr ? entry->value : nullptr;
}

// The leading number of a text such as "2010-05-01" or "3/12"; 0 when there is none.
int32_t LeadingNumber(const char* text) {
  if (text == nullptr) return 0;
  const long value = std::strtol(text, nullptr, 10);
  // Where long has 64 bits, strtol stops at limits far outside int32_t, so an overlong number such
  // as "99999999999" gives 0 here and not a cut-off value.
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int32_t>(value);
}

// Seconds since 1970 of the container's creation time; 0 when it has none or it cannot be read.
int64_t CreationTime(const AVDictionary* metadata) {
  const char* text = DictionaryValue(metadata, "creation_time");
  int64_t microseconds = 0;
  if (text == nullptr || av::av_parse_time(&microseconds, text, 0) < 0) return 0;
  return microseconds / AV_TIME_BASE;
}

int64_t OrMinusOne(int64_t time) { return time == AV_NOPTS_VALUE ? -1 : time; }

}  // namespace

TCustomDecoder::TCustomDecoder() { ScanStreams(); }

// Virtual calls no longer reach a derived class here, so a derived class with state of its own to
// release has to call its CloseFile in its own destructor.
TCustomDecoder::~TCustomDecoder() { CloseFile(); }

void TCustomDecoder::ReportError(TLogLevel level, const std::string& message) {
  GetLogger().Log(this, level, message);
  FLastErrorMessage = message;
}

void TCustomDecoder::CheckLibraries() {
  if (!IsLibLoaded(TLibrary::AvCodec)) throw std::runtime_error("LibAVCodec not loaded.");
  if (!IsLibLoaded(TLibrary::AvFormat)) throw std::runtime_error("LibAVFormat not loaded.");
  if (!IsLibLoaded(TLibrary::AvUtil)) throw std::runtime_error("LibAVUtil not loaded.");
  if (!IsLibLoaded(TLibrary::SwScale)) throw std::runtime_error("LibSwScale not loaded.");
}

bool TCustomDecoder::LoadFile(const std::string& fileName, const std::string& formatName) {
  return OpenContext(nullptr, fileName, formatName);
}

bool TCustomDecoder::LoadFile(AVIOContext* input, const std::string& fileName, const std::string& formatName) {
  return OpenContext(input, fileName, formatName);
}

bool TCustomDecoder::OpenContext(AVIOContext* input, const std::string& fileName, const std::string& formatName) {
  // Throws before anything is closed, so a missing library leaves the current file open.
  CheckLibraries();
  // From here on a failure leaves no file loaded, even when just the format name is unknown.
  CloseFile();

  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = av::av_find_input_format(formatName.c_str());
    if (format == nullptr) {
      FLastErrorMessage = "Unknown input format: " + formatName;
      return false;
    }
  }

  AVFormatContext* context = av::avformat_alloc_context();
  if (context == nullptr) {
    ReportError(llError, LibraryErrorText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  context->flags |= AVFMT_FLAG_NONBLOCK;
  int result;
  if (input != nullptr) {
    // The caller's input: the libraries must neither close it nor open further files named in the data.
    context->pb = input;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av::av_dict_set(&options, "protocol_whitelist", "none", 0);
    result = OpenInputFormat(&context, fileName, format, &options);
    const TDictionaryPtr unusedOptions(options);
  } else {
    result = OpenInputFormat(&context, ToLibraryFileName(fileName), format, nullptr);
  }
  if (result < 0) {
    ReportError(llError, LibraryErrorText(fileName, result));
    CloseFile();
    return false;
  }
  // Owned before the probe so that CloseFile frees the context when probing fails.
  FOwnedContext.reset(context);
  FFormatContext = context;
  FOwnsContext = true;

  int probe;
  {
    // Probing may open and close codecs inside the library, so it takes the same lock as the codec
    // opening in TFFDecoder.
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    probe = av::avformat_find_stream_info(context, nullptr);
  }
  if (probe < 0) {
    FLastErrorMessage = fileName + ": could not find codec parameters";
    CloseFile();
    return false;
  }
  // A file whose container length is implausible gets the one its last packets show (input the caller
  // supplies is not read twice).
  FDurationEstimated = input == nullptr && CorrectImplausibleDuration(*context);
  ScanStreams();
  // Set last: CloseFile clears the name, so it stays empty after a failed open.
  FForcedFormatName = formatName;
  return true;
}

void TCustomDecoder::SetFormatContext(AVFormatContext* context) {
  // Attaching the current context again must stop here: if it is an owned one, CloseFile below
  // would free it and leave FFormatContext pointing at released memory.
  if (context == FFormatContext) return;
  CheckLibraries();
  CloseFile();
  FOwnsContext = false;
  FFormatContext = context;
  ScanStreams();
}

void TCustomDecoder::CloseFile() {
  FForcedFormatName.clear();
  FDurationEstimated = false;
  FOwnedContext.reset();
  FFormatContext = nullptr;
  ScanStreams();
}

// With a context the counts start at 0, while the first indexes stay at -1 until a stream of that
// kind turns up. Streams video, audio, audio give counts 1, 2, 0 and first indexes 0, 1, -1. Data
// and attachment streams add to FStreamCount alone.
void TCustomDecoder::ScanStreams() {
  FFileSize = -1;
  FStreamCount = FProgramCount = -1;
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
  FFirstAudioStreamIndex = FFirstVideoStreamIndex = FFirstSubtitleStreamIndex = -1;
  if (FFormatContext == nullptr) return;

  // The input's own size, else what the file system says about the file behind the name.
  const int64_t contextSize = FFormatContext->pb != nullptr ? av::avio_size(FFormatContext->pb) : 0;
  if (contextSize > 0) {
    FFileSize = contextSize;
  } else {
    const std::string name = GetFileName();
    // Reached with 0 (no I/O context or an empty input) or with a negative error from avio_size,
    // as for a pipe. When the name is no existing file either, the error becomes -1 and 0 stays 0.
    FFileSize = !name.empty() && WideFileExists(name) ? WideFileSize(name) : (contextSize < 0 ? -1 : contextSize);
  }

  FStreamCount = static_cast<int>(FFormatContext->nb_streams);
  FProgramCount = static_cast<int>(FFormatContext->nb_programs);
  FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
  for (int i = 0; i < FStreamCount; ++i) {
    switch (FFormatContext->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        ++FVideoStreamCount;
        if (FFirstVideoStreamIndex < 0) FFirstVideoStreamIndex = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        ++FAudioStreamCount;
        if (FFirstAudioStreamIndex < 0) FFirstAudioStreamIndex = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ++FSubtitleStreamCount;
        if (FFirstSubtitleStreamIndex < 0) FFirstSubtitleStreamIndex = i;
        break;
      default:
        break;
    }
  }
}

void TCustomDecoder::GetFileStreamInfo(TFileStreamInfo& info) {
  if (FFormatContext == nullptr) {
    info = TFileStreamInfo{};
    ReportError(llWarning, "file not loaded.");
    return;
  }
  const AVDictionary* metadata = FFormatContext->metadata;
  info.StartTime = OrMinusOne(FFormatContext->start_time);
  info.Duration = OrMinusOne(FFormatContext->duration);
  // A rate beyond int32_t is held at the limit: 3000000000 becomes 2147483647.
  info.BitRate = static_cast<int32_t>(std::min<int64_t>(FFormatContext->bit_rate, std::numeric_limits<int32_t>::max()));
  info.Timestamp = CreationTime(metadata);
  const char* year = DictionaryValue(metadata, "date");
  // The "year" tag is consulted just when there is no "date" tag; "2010-05-01" gives 2010, and
  // having neither tag gives 0.
  info.Year = LeadingNumber(year != nullptr ? year : DictionaryValue(metadata, "year"));
  info.Track = LeadingNumber(DictionaryValue(metadata, "track"));
  info.Title = MetadataValue(metadata, "title", "");
  info.Author = MetadataValue(metadata, "author", "");
  info.Copyright = MetadataValue(metadata, "copyright", "");
  info.Comment = MetadataValue(metadata, "comment", "");
  info.Album = MetadataValue(metadata, "album", "");
  info.Genre = MetadataValue(metadata, "genre", "");
}

std::string TCustomDecoder::GetFileName() const {
  if (FFormatContext == nullptr || FFormatContext->url == nullptr) return {};
  return FromLibraryFileName(FFormatContext->url);
}

}  // namespace zephrion
