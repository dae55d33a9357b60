// Text subtitles drawn onto the player's pictures: the libraries' "subtitles" filter reads the events of a
// subtitle track from its file and draws the text of each picture's time with the system's fonts. The
// graph is made for the pictures' size and format, and made again when they change.
#pragma once

#include <string>

#include "media/Av.h"
#include "media/LibraryHolders.h"

namespace zephrion {

class TTextSubtitleOverlay {
 public:
  // Track counts the file's subtitle streams from 0; -1: its first.
  TTextSubtitleOverlay(std::string file, int track) : File(std::move(file)), Track(track) {}

  // Frame (its time in TimeBase units in best_effort_timestamp) gets the picture with the text drawn on.
  // False, the frame unchanged, when the filter cannot be made for it; Problem() then says why.
  bool Draw(AVFrame& frame, AVRational timeBase);
  const std::string& Problem() const { return Failure; }

 private:
  bool Build(const AVFrame& frame, AVRational timeBase);

  std::string File;
  int Track = -1;
  TFilterGraphPtr Graph;
  AVFilterContext* Source = nullptr;
  AVFilterContext* Sink = nullptr;
  int Width = 0;
  int Height = 0;
  int Format = AV_PIX_FMT_NONE;
  std::string Failure;  // the graph could not be made: pictures pass unchanged
  TFramePtr Filtered;
};

}  // namespace zephrion
