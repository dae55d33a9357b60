// How a source picture goes into an output frame of another shape: the zoom choice of a video choice.
// Stretch scales the picture to the frame; letterbox scales it inside the frame and pads the rest with
// black; crop scales it to fill the frame and cuts what overflows. Sizes stay even (4:2:0 pictures).
#pragma once

#include <string>

namespace zephrion {

enum class TZoom { Stretch, Letterbox, Crop };

// "letterbox" and "crop" as the catalogue's zoom values name them; anything else stretches.
TZoom ZoomOf(const std::string& value);

struct TPictureFit {
  int Width = 0;  // the scaled picture
  int Height = 0;
  // Letterbox: where the picture sits in the frame; Padded when the frame is larger than the picture.
  bool Padded = false;
  int PadLeft = 0;
  int PadTop = 0;
  // Crop: further bands cut from the source picture (source pixels, even).
  int CropLeft = 0;
  int CropRight = 0;
  int CropTop = 0;
  int CropBottom = 0;
};

// Source: the picture to show (after any crop), its pixel aspect (0 or less: square). Frame: the output
// size and the display aspect it is shown at (0 or less: square pixels, width / height).
TPictureFit FitPicture(TZoom zoom, int sourceWidth, int sourceHeight, double sourcePixelAspect, int frameWidth,
                       int frameHeight, double frameDisplayAspect);

// The largest even number not above Value (at least 2).
int EvenDown(int value);

}  // namespace zephrion
