// Picture geometry shared by the player, the effects editor, the list's thumbnails, job building and the
// watermark: a picture's display shape from its size and sample aspect, fitting a picture into an area,
// crop percentages <-> a frame over the shown picture <-> source pixels, the masks around a crop, the
// watermark's place, and the output picture of a job. One rounding rule throughout: a fitted side is the
// nearest even number, so the preview and the output agree and 4:2:0 codecs take every size made here.
#pragma once

#include <array>

struct AVFrame;
struct AVStream;

namespace zephrion {

// The shape of a pixel: Num / Den is its width over its height. A file that does not say (0 or a
// negative part) has square pixels.
struct TSampleAspect {
  int Num = 0;
  int Den = 1;

  bool Known() const { return Num > 0 && Den > 0; }
  double Value() const { return Known() ? static_cast<double>(Num) / Den : 1.0; }
  bool operator==(const TSampleAspect&) const = default;
};

struct TPictureSize {
  int Width = 0;
  int Height = 0;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool operator==(const TPictureSize&) const = default;
};

struct TPicturePoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPicturePoint&) const = default;
};

struct TPictureRect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;

  bool Empty() const { return W <= 0 || H <= 0; }
  int Right() const { return X + W; }  // one past the last column
  int Bottom() const { return Y + H; }
  TPictureSize Size() const { return {W, H}; }
  bool operator==(const TPictureRect&) const = default;
};

// The sample aspect a stream's pictures have: the container's when it says one, else the codec's.
TSampleAspect StreamSampleAspect(const AVStream& stream);
// The sample aspect of one decoded picture of the stream: the container's when it says one, else the
// picture's own.
TSampleAspect PictureSampleAspect(const AVStream& stream, const AVFrame& frame);

// Width over height of the picture as it is shown (its sample aspect applied); 0 for an empty picture.
double DisplayAspect(TPictureSize size, TSampleAspect aspect);
// The picture's size as it is shown: as high as it is, its width scaled by the sample aspect (352x288 with
// 12:11 pixels shows as 384x288), rounded to the nearest pixel.
TPictureSize DisplaySize(TPictureSize size, TSampleAspect aspect);

// The nearest even number (halves away from zero): 359.2 -> 360, 258.75 -> 258.
int EvenNearest(double value);
// The largest even number not above Value, at least 2.
int EvenDown(int value);

// Where a picture of that display aspect (width / height, in the area's pixels) is shown letterboxed in the
// area: as high as the area, or as wide when that would not fit, the other side the nearest even number,
// centred (integer halves), never under two pixels. Empty for an empty area or no aspect.
TPictureRect FitRect(TPictureSize area, double displayAspect);

// Amounts cut from each side, in percent of the picture's width (left, right) or height (top, bottom).
struct TCropPercents {
  long double Left = 0;
  long double Top = 0;
  long double Right = 0;
  long double Bottom = 0;
  bool operator==(const TCropPercents&) const = default;
};

// Whole pixels cut from each side of a picture.
struct TCropBands {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  bool Empty() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
  bool operator==(const TCropBands&) const = default;
};

// What a frame drawn over the shown picture cuts from it, each side 0..100 (a frame beyond the picture cuts
// nothing there). Empty picture: nothing.
TCropPercents CropPercentsOf(TPictureRect frame, TPictureRect picture);
// The frame over the shown picture that stands for the percentages (offsets and sizes truncated).
TPictureRect CropFrameRect(const TCropPercents& crop, TPictureRect picture);
// The source pixels the crop takes from each side: the percentage of the side's length, truncated and
// rounded down to even (10 % of 641 columns is 64).
TCropBands CropBandsOf(const TCropPercents& crop, TPictureSize source);
// The percentages that take exactly these even bands from the source again (CropBandsOf gives them back).
TCropPercents CropPercentsOfBands(const TCropBands& bands, TPictureSize source);
// What stays of the picture when the bands are cut (never less than nothing).
TPictureSize KeptSize(TPictureSize picture, const TCropBands& bands);
// The parts of the shown picture outside the frame (top, left, right, bottom): the top and bottom masks
// span the picture's width, the side masks the rows between them. A side the frame does not cut is empty.
std::array<TPictureRect, 4> CropMasks(TPictureRect frame, TPictureRect picture);

// Where the watermark's top-left corner goes on a picture: its percentages of the picture's width and
// height from the left and top edges, truncated to whole pixels.
TPicturePoint WatermarkPosition(TPictureSize picture, long double leftPercent, long double topPercent);

// How a job's picture goes into an output frame of a fixed size when its shape differs.
enum class TZoom {
  Stretch,    // scaled to the frame
  Letterbox,  // scaled inside the frame keeping its shape, black bars around it
  Crop,       // scaled to cover the frame keeping its shape, what overflows cut from the source
};

// How a job's output picture is made: the source is cut by Crop, scaled to Scaled and, when Padded, laid
// at Pad on a black frame of Frame's size.
struct TOutputPicture {
  TPictureSize Frame;
  TPictureSize Scaled;
  TCropBands Crop;
  bool Padded = false;
  TPicturePoint Pad;
  TSampleAspect OutputPixels;  // a fixed frame's pixel shape (square unless an aspect is asked)
  // The display aspect the output is given (of Scaled with OutputPixels when padded); 0: the one asked
  // for, or without one the engine's (the source's shape).
  long long AspectNum = 0;
  long long AspectDen = 1;
};

struct TOutputRequest {
  TPictureSize Source;  // the decoded source picture
  TSampleAspect SourceAspect;
  TCropPercents Crop;       // the user's crop of the source (zero: none)
  TPictureSize FixedSize;   // the profile's frame size; empty: the source's own size
  long long AspectNum = 0;  // the display aspect the profile asks for; 0: none
  long long AspectDen = 1;
  TZoom Zoom = TZoom::Stretch;  // how the kept picture goes into a fixed frame of another shape
};

// The output picture of a job. Without a fixed size the output is the kept part of the source at its own
// pixels (even sizes) and shows the kept part's shape, or the asked aspect. With a fixed size the kept part
// goes into the frame by the zoom choice; the frame's pixels are square unless an aspect is asked, and then
// they give the frame that aspect.
TOutputPicture OutputPicture(const TOutputRequest& request);

struct TPictureRectF {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
};

// Where the whole output frame lies over the shown source picture (Shown: where Source is drawn): the part
// of the source the output keeps, as it is shown, widened by the pad bars. What is drawn on the output
// frame appears there, scaled by Shown's scale.
TPictureRectF OutputFrameOnShown(const TOutputPicture& output, TPictureSize source, TPictureRect shown);

}  // namespace zephrion
