// The watermark's text as the output pictures get it: its font and colour, and the drawing, shared by the
// conversion's painter and the effects editor's sample so the sample looks as the output will.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>

#include "media/Bitmap.h"
#include "media/PictureGeometry.h"
#include "model/Effects.h"

namespace zephrion {

// The watermark's own font (point size) and colour, or the default ones when it names no font.
QFont WatermarkFont(const TWarterMarkEft& mark, QColor* color = nullptr);

// Draws the text with its top-left corner at Place, the painter's coordinates taken as pixels of the output
// picture: the font's points are taken at the resolution output pictures have, so a painter scaled down to
// a preview draws the same text at the preview's scale.
void DrawWatermark(QPainter& painter, const TWarterMarkEft& mark, TPicturePoint place);

// The conversion worker's watermark painter (TWatermarkPainter): draws the text on an output picture with
// its top-left corner at Place. Runs on the thread that runs the task.
void PaintOutputWatermark(Bitmap& picture, const TWarterMarkEft& mark, TPicturePoint place, int frameNumber);

}  // namespace zephrion
