// The video statistics file of a job: one line per encoded picture, opened with the first line and kept
// open until the job is released.
#pragma once

#include <cstdint>
#include <string>

#include "media/Av.h"
#include "media/LibraryHolders.h"

namespace zephrion {

// What one line tells about an encoded picture.
struct TVideoStatsLine {
  int FrameNumber = 0;
  int Quality = 0;         // lambda of the coded picture
  int PictType = 0;        // AV_PICTURE_TYPE_*
  bool Psnr = false;       // the encoder computes PSNR
  uint64_t LumaError = 0;  // sum of squared errors of plane 0
  int Width = 0;
  int Height = 0;
  int FrameSize = 0;  // bytes
  int64_t SyncOpts = 0;
  AVRational TimeBase{0, 1};
  int64_t VideoSize = 0;  // bytes of video written so far
};

// "frame= ... type= X\n" with the C runtime's formatting.
std::string FormatVideoStatsLine(const TVideoStatsLine& line);

class TVideoStats {
 public:
  // Appends the line, opening FileName first when no file is open; raises "fopen fail: " and the name.
  void Write(const std::string& fileName, const TVideoStatsLine& line);
  void Close() { File.reset(); }

 private:
  TCrtFilePtr File;
};

}  // namespace zephrion
