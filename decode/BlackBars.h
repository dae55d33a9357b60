// Finding the black bars of a film: pictures spread over the whole file are decoded and the dark rows and
// columns along their edges measured; the bars are what no sample shows picture in.
#pragma once

#include <cstdint>
#include <string>

#include "media/Bitmap.h"
#include "media/PictureGeometry.h"

namespace zephrion {

inline constexpr int kBlackBarSamples = 10;

// The part of a 24-bit picture that is not bars: the rectangle inside the dark rows and columns along its
// edges. A line is dark when its mean luma is at most a black level with room for noise and next to none of
// its pixels are brighter than that. Empty when the whole picture is dark (a dark scene, a fade): it tells
// nothing about bars.
TPictureRect PictureContent(const Bitmap& picture);

// What the samples of a file show.
struct TBlackBars {
  TPictureSize Picture;  // the decoded pictures' size
  TCropBands Bands;      // even pixels that are bars on each side (all 0: none found)
  int Samples = 0;       // pictures decoded
  int Measured = 0;      // of them, the ones bright enough to tell the bars from the picture

  bool Found() const { return !Bands.Empty(); }
};

// Decodes Samples pictures spread over the file (the middle of each of Samples equal parts; from the start
// on when the file cannot seek or its length is unknown) and takes the largest rectangle that no measured
// sample shows picture outside of, its sides cut by even amounts. Throws std::runtime_error with the reason
// when the file has no video or no picture decodes.
TBlackBars FindBlackBars(const std::string& path, int samples = kBlackBarSamples);

}  // namespace zephrion
