// Where a picture goes inside the display area, by the player's aspect-ratio setting.
#pragma once

#include "media/PictureGeometry.h"
#include "play/FFPlayer.h"

namespace zephrion {

// AspectSetting < 0: fill the area; > 0: that width/height ratio; 0: the picture's own display shape (its
// sample aspect applied). Letterboxed by the shared fitting rule otherwise.
TPlayerRect PlacePicture(TPictureSize area, float aspectSetting, TPictureSize picture, TSampleAspect sampleAspect);

}  // namespace zephrion
