// Where a picture goes inside the display area, by the aspect-ratio setting.
#pragma once

#include "media/Av.h"
#include "play/FFPlayer.h"

namespace zephrion {

// AspectSetting < 0: fill the area; > 0: that width/height ratio; 0: the picture's own (pixel aspect x
// width / height). The picture is as high as the area, or as wide when that would not fit, with even
// sizes, centred.
TPlayerRect PlacePicture(int areaWidth, int areaHeight, float aspectSetting, AVRational sampleAspect, int pictureWidth,
                         int pictureHeight);

}  // namespace zephrion
