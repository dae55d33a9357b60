// Picture numbers drawn into the pictures of a generated clip, so that a converted file tells which source
// picture each of its pictures is. A band across the top quarter of the picture holds ten blocks: a light
// one at either end and the eight bits of the number between them, black for 0 and light for 1. The light
// ends show where the band is when an output adds black bars around the picture; the blocks survive
// scaling and lossy codecs.
#pragma once

#include <cstdint>
#include <vector>

#include "media/Av.h"

namespace zephrion::test {

inline constexpr int kPictureMarkLimit = 256;  // numbers 0 .. 255
// The size of the grey thumbnail ReadPictureMark wants at least (a picture with bars around it included).
inline constexpr int kPictureMarkGreyWidth = 80;
inline constexpr int kPictureMarkGreyHeight = 60;

// Draws Number (modulo the limit) into a writable planar YUV picture; throws std::runtime_error for
// another pixel format.
void DrawPictureMark(AVFrame* picture, int number);

// The number in a grey thumbnail of such a picture (Width x Height bytes, rows top-down); -1 when no band
// is found or a block is neither clearly dark nor clearly light.
int ReadPictureMark(const std::vector<uint8_t>& grey, int width, int height);
// The same from a whole picture's luma plane (Width x Height bytes, rows top-down), of any size.
int ReadPictureMarkInLuma(const std::vector<uint8_t>& luma, int width, int height);

}  // namespace zephrion::test
