/*
 * Looks for black bars in an item's file, sets the crop that cuts them and words the result for
 * the user. AutoCropItem does it all in one call; the other two functions work from bars already
 * found.
 */
#include "batch/AutoCrop.h"

#include <memory>

#include "batch/ItemSettings.h"

namespace zephrion {

std::optional<TCropEft> BlackBarsCrop(const TBlackBars& bars) {
  if (!bars.Found()) return std::nullopt;
  const TCropPercents percents = CropPercentsOfBands(bars.Bands, bars.Picture);
  TCropEft crop;
  crop.Enabled = true;
  crop.Left = percents.Left;
  crop.Top = percents.Top;
  crop.Right = percents.Right;
  crop.Bottom = percents.Bottom;
  return crop;
}

TBatchText BlackBarsText(const std::string& fileName, const TBlackBars& bars) {
  if (!bars.Found()) return {TBatchTextKind::NoBlackBars, fileName, {}};
  const TPictureSize kept = KeptSize(bars.Picture, bars.Bands);
  return {TBatchTextKind::BlackBarsFound, fileName,
          std::to_string(kept.Width) + "x" + std::to_string(kept.Height) + " (" + std::to_string(bars.Bands.Left) +
              "," + std::to_string(bars.Bands.Top) + ")"};
}

TBatchText AutoCropItem(TBatchItem& item) {
  const TBlackBars bars = FindBlackBars(item.Info.FilePath);
  if (const std::optional<TCropEft> crop = BlackBarsCrop(bars)) {
    // A crop set earlier is replaced, and the estimate is updated after that, with the new crop in
    // place.
    item.Info.Crop = std::make_unique<TCropEft>(*crop);
    UpdateEstimate(item);
  }
  return BlackBarsText(item.Info.FileName, bars);
}

}  // namespace zephrion
