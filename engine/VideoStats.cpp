/*
 * Builds one text line of figures about an encoded picture and writes it to a file that stays open
 * between calls. Write opens the file with its first line, so a job without lines creates none,
 * and takes its text from FormatVideoStatsLine, which adds piece after piece to a fixed buffer.
 */
#include "engine/VideoStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/FFmpegException.h"

namespace zephrion {

std::string FormatVideoStatsLine(const TVideoStatsLine& line) {
  char text[512];
  int length = std::snprintf(text, sizeof text, "frame= %5d q= %2.1f ", line.FrameNumber,
                             line.Quality / static_cast<double>(FF_QP2LAMBDA));
  // snprintf returns the length the full text would need, so length can pass the buffer's end;
  // later pieces are then skipped and the final clamp keeps at most 511 characters.
  const auto append = [&](const char* format, auto... values) {
    if (length >= 0 && length < static_cast<int>(sizeof text))
      length += std::snprintf(text + length, sizeof text - length, format, values...);
  };
  if (line.Psnr) {
    const double scale = static_cast<double>(line.Width) * line.Height * 255.0 * 255.0;
    append("PSNR= %6.2f ", -10.0 * std::log10(static_cast<double>(line.LumaError) / scale));
  }
  append("f_size= %6d ", line.FrameSize);
  const double timeBase = av_q2d(line.TimeBase);
  // The floor of 0.01 s keeps the average finite for a picture at time 0.
  const double time = std::max(static_cast<double>(line.SyncOpts) * timeBase, 0.01);
  const double bitRate = line.FrameSize * 8 / timeBase / 1000;
  const double average = static_cast<double>(line.VideoSize) * 8 / time / 1000;
  append("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
         static_cast<double>(line.VideoSize) / 1024, time, bitRate, average);
  append("type= %c\n", av::av_get_picture_type_char(static_cast<AVPictureType>(line.PictType)));
  return std::string(text, std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
}

void TVideoStats::Write(const std::string& fileName, const TVideoStatsLine& line) {
  if (!File) {
    File.reset(crt::fopen(fileName.c_str(), "w"));
    if (!File) throw FFmpegException("fopen fail: " + fileName);
  }
  crt::fputs(FormatVideoStatsLine(line).c_str(), File.get());
}

}  // namespace zephrion
