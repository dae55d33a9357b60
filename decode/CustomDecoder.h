// The decoder component's media half: opens one file with the demuxer library (or attaches to a context
// opened elsewhere), counts its streams and describes it as an information record and a text report.
#pragma once

#include <cstdint>
#include <string>

#include "media/Av.h"
#include "media/FFBaseComponent.h"
#include "media/FFLog.h"
#include "media/LibraryHolders.h"

namespace zephrion {

// Times in microseconds, -1 when the container does not set them.
struct TFileStreamInfo {
  int64_t StartTime = -1;
  int64_t Duration = -1;
  int32_t BitRate = -1;
  int64_t Timestamp = -1;  // seconds since 1970-01-01 UTC
  int32_t Year = -1;
  int32_t Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

class TCustomDecoder : public TFFBaseComponent {
 public:
  TCustomDecoder();
  ~TCustomDecoder() override;
  TCustomDecoder(const TCustomDecoder&) = delete;
  TCustomDecoder& operator=(const TCustomDecoder&) = delete;

  // Opens FileName, probing its format unless FormatName forces one. False with LastErrorMessage on failure.
  bool LoadFile(const std::string& fileName, const std::string& formatName = {});
  // The same over input the caller supplies (memory, a pipe): Input stays the caller's and must outlive the
  // open file (until CloseFile or the next open); FileName only names it in the report.
  bool LoadFile(AVIOContext* input, const std::string& fileName, const std::string& formatName = {});

  virtual void ScanStreams();
  // Attaches a context somebody else opened (and closes): the decoder only reads it.
  virtual void SetFormatContext(AVFormatContext* context);
  virtual void CloseFile();

  void GetFileStreamInfo(TFileStreamInfo& info);
  std::string GetFileInfoText();
  std::string GetFileName() const;

  AVFormatContext* FormatContext() const { return FFormatContext; }
  bool OwnsContext() const { return FOwnsContext; }
  const std::string& LastErrorMessage() const { return FLastErrorMessage; }
  const std::string& ForcedFormatName() const { return FForcedFormatName; }
  // The container's duration was implausible: the context's duration (and bit rate) are estimated from
  // the times at the file's end (media/DurationEstimate.h). Only for files this decoder opened.
  bool DurationEstimated() const { return FDurationEstimated; }
  int64_t FileSize() const { return FFileSize; }
  int StreamCount() const { return FStreamCount; }
  int ProgramCount() const { return FProgramCount; }
  int AudioStreamCount() const { return FAudioStreamCount; }
  int VideoStreamCount() const { return FVideoStreamCount; }
  int SubtitleStreamCount() const { return FSubtitleStreamCount; }
  int FirstAudioStreamIndex() const { return FFirstAudioStreamIndex; }
  int FirstVideoStreamIndex() const { return FFirstVideoStreamIndex; }
  int FirstSubtitleStreamIndex() const { return FFirstSubtitleStreamIndex; }

 protected:
  // Logs Message at Level and keeps it as LastErrorMessage.
  void ReportError(TLogLevel level, const std::string& message);
  // Throws std::runtime_error naming the first of avcodec, avformat, avutil, swscale that is not loaded.
  static void CheckLibraries();

 private:
  bool OpenContext(AVIOContext* input, const std::string& fileName, const std::string& formatName);

  AVFormatContext* FFormatContext = nullptr;
  TFormatInputPtr FOwnedContext;  // set when FFormatContext was opened here
  bool FOwnsContext = false;
  std::string FLastErrorMessage;
  std::string FForcedFormatName;
  bool FDurationEstimated = false;
  int64_t FFileSize = -1;
  int FStreamCount = -1;
  int FProgramCount = -1;
  int FAudioStreamCount = -1;
  int FVideoStreamCount = -1;
  int FSubtitleStreamCount = -1;
  int FFirstAudioStreamIndex = -1;
  int FFirstVideoStreamIndex = -1;
  int FFirstSubtitleStreamIndex = -1;
};

}  // namespace zephrion
