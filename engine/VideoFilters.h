// The picture filters of the video path: the filter graph of a filtered video output (crop, scale and the
// job's own description between the buffer source and a sink limited to the encoder's pixel format), and
// the deinterlacer of decoded pictures.
#pragma once

#include <cstdint>
#include <string>

#include "media/Av.h"
#include "media/LibraryHolders.h"

namespace zephrion {

struct TFilterGraphSpec {
  int InputWidth = 0;
  int InputHeight = 0;
  AVPixelFormat InputFormat = AV_PIX_FMT_NONE;
  AVRational InputAspect{0, 1};
  bool Crop = false;  // crop to the bands below
  int TopBand = 0;
  int BottomBand = 0;
  int LeftBand = 0;
  int RightBand = 0;
  int OutputWidth = 0;  // scaled to this size when the cropped size differs
  int OutputHeight = 0;
  AVPixelFormat OutputFormat = AV_PIX_FMT_NONE;
  int SwsFlags = SWS_BICUBIC;
  std::string Description;  // the user's filters, empty: none
};

class TVideoFilterGraph {
 public:
  // Builds and configures the graph; 0, or -1 when a filter cannot be made, linked or configured.
  int ConfigureFilters(const TFilterGraphSpec& spec);
  bool Configured() const { return Sink != nullptr; }
  const TFilterGraphSpec& Spec() const { return Made; }

  // The size and pixel aspect of what the graph delivers.
  int OutputWidth() const;
  int OutputHeight() const;
  AVRational OutputAspect() const;
  const AVFilterGraph* Graph() const { return FilterGraph.get(); }

  // Feeds a decoded picture at Pts (us) with the decoder's pixel aspect; a library error code.
  int Push(const AVFrame* picture, int64_t pts, AVRational aspect);
  // The next picture of the graph into Picture (a reference the caller releases) with its time (us); 1, or
  // -1 when the graph has none.
  int GetFilteredPicture(AVFrame* picture, int64_t& pts);

 private:
  TFilterGraphPtr FilterGraph;
  AVFilterContext* Source = nullptr;
  AVFilterContext* Sink = nullptr;
  TFilterGraphSpec Made;  // what the graph was made from
};

// Deinterlaces single pictures through a yadif graph, made for the size and format of the picture and
// remade when they change.
class TDeinterlacer {
 public:
  // Output gets the deinterlaced picture (same size and format as Input); a negative library code on failure.
  int Deinterlace(const AVFrame* input, AVFrame* output);

 private:
  int Build(const AVFrame* input);

  TFilterGraphPtr FilterGraph;
  AVFilterContext* Source = nullptr;
  AVFilterContext* Sink = nullptr;
  int Width = 0;
  int Height = 0;
  int Format = AV_PIX_FMT_NONE;
  int64_t NextPts = 0;
};

}  // namespace zephrion
