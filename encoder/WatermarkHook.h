// How a task's output hook draws a watermark: on every output picture after the first, with its top-left
// corner at the watermark's place on the picture drawn on (so it lands inside any output size). The
// drawing itself is the program's (a painter).
#pragma once

#include <functional>

#include "encoder/EncodeEvents.h"
#include "encoder/WatermarkRecord.h"
#include "media/PictureGeometry.h"

namespace zephrion {

// Draws the watermark on the output picture (24 bits, B, G, R, its canvas locked) with its top-left corner
// at Place. Called on the thread that runs the task, one call at a time.
using TWatermarkPainter =
    std::function<void(Bitmap& picture, const TWarterMarkEft& watermark, TPicturePoint place, int frameNumber)>;

// The output hook's work on one picture: sets the hook's WriteBack to whether anything was drawn.
void DrawWatermarkHook(THookInfo& info, const TWarterMarkEft& watermark, const TWatermarkPainter& painter);

}  // namespace zephrion
