// Picture subtitles (DVD, Blu-ray, DVB) burnt into decoded pictures: the decoded events with their display
// times, and each picture of a shown event's time blended with its rectangles, moved inside the part of the
// picture the crop keeps so they remain in the output once it is cropped and scaled.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "media/Av.h"

namespace zephrion {

// The part of a picture the output keeps.
struct TKeptArea {
  int Left = 0;
  int Top = 0;
  int Right = 0;  // exclusive
  int Bottom = 0;
};

class TSubtitleBurner {
 public:
  // A decoded picture subtitle starting at StartUs (the packet's time); its rectangles are placed on a
  // Width x Height picture, scaled from the subtitle's own canvas (CanvasWidth x CanvasHeight, 0: the
  // picture's). A new event ends the one before it; one without rectangles only clears the screen.
  void Add(const AVSubtitle& subtitle, int64_t startUs, int canvasWidth, int canvasHeight, int width, int height);

  // Whether an event is shown at PtsUs; events over by then are forgotten.
  bool Showing(int64_t ptsUs);

  // Blends the event shown at PtsUs into Picture (writable, planar YUV 4:2:0). Throws FFmpegException for a
  // picture of another format.
  void Burn(AVFrame& picture, int64_t ptsUs, const TKeptArea& kept) const;

 private:
  struct TRect {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Indices;       // Width x Height palette indices
    std::array<uint32_t, 256> Palette;  // A, Y, U, V
    int Colors = 0;
  };
  struct TEvent {
    int64_t StartUs = 0;
    int64_t EndUs = INT64_MAX;  // INT64_MAX: until the next event
    std::vector<TRect> Rects;
  };
  const TEvent* Shown(int64_t ptsUs) const;

  std::deque<TEvent> Events;  // in start order
};

}  // namespace zephrion
