// Picture placement by aspect ratio.
#include "play/PictureLayout.h"

namespace zephrion {

TPlayerRect PlacePicture(TPictureSize area, float aspectSetting, TPictureSize picture, TSampleAspect sampleAspect) {
  // Tested before the setting, so even the fill setting gives a default rectangle here and FitRect
  // gets only sizes that are not empty.
  if (area.Empty() || picture.Empty()) return {};
  if (aspectSetting < 0) return {0, 0, area.Width, area.Height};
  return FitRect(area, aspectSetting > 0 ? aspectSetting : DisplayAspect(picture, sampleAspect));
}

}  // namespace zephrion
