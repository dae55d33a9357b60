/*
 * Sets WriteBack only after the painter returns; without a bitmap or painter, or for frame numbers
 * up to 1, it stays false.
 */
#include "encoder/WatermarkHook.h"

namespace zephrion {

void DrawWatermarkHook(THookInfo& info, const TWarterMarkEft& watermark, const TWatermarkPainter& painter) {
  info.WriteBack = false;
  if (info.Bitmap == nullptr || !painter || info.FrameNumber <= 1) return;
  const TPicturePoint place =
      WatermarkPosition({info.Bitmap->Width(), info.Bitmap->Height()}, watermark.Left, watermark.Top);
  painter(*info.Bitmap, watermark, place, info.FrameNumber);
  info.WriteBack = true;
}

}  // namespace zephrion
