// Cropping an item's black bars away: what the bars of its file are (decode/BlackBars.h), the crop that
// cuts them, and the line that tells the user. The desktop program finds the bars on a worker and applies
// the crop on the main thread; the command line does both at once.
#pragma once

#include <optional>
#include <string>

#include "batch/BatchItem.h"
#include "batch/BatchText.h"
#include "decode/BlackBars.h"
#include "model/Effects.h"

namespace zephrion {

// The crop that cuts the bars (in percent of the source picture, as the item keeps it); none without bars.
std::optional<TCropEft> BlackBarsCrop(const TBlackBars& bars);

// BlackBarsFound with the picture kept and its top-left corner ("640x360 (0,60)"), or NoBlackBars.
TBatchText BlackBarsText(const std::string& fileName, const TBlackBars& bars);

// Finds the bars of the item's file and sets its crop to cut them; without bars its crop stays as it was.
// The line for the user; throws std::runtime_error with the reason when the file's pictures do not decode.
TBatchText AutoCropItem(TBatchItem& item);

}  // namespace zephrion
