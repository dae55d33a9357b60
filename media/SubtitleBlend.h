// Bitmap subtitles over a planar YUV 4:2:0 picture: the palette turned into studio-range Y, U, V and alpha,
// and each rectangle blended into the picture's planes.
#pragma once

#include <cstdint>

#include "media/Av.h"

namespace zephrion {

// The rectangle's palette (32-bit A, R, G, B) becomes A, Y, U, V in the same bytes positions (A in the top
// byte, then Y, U, V).
void PaletteToYuva(AVSubtitleRect& rect);

// Blends Rect (palette already converted) into the picture, clipped to Width x Height.
void BlendSubtitleRect(uint8_t* const planes[3], const int pitches[3], int width, int height,
                       const AVSubtitleRect& rect);

}  // namespace zephrion
