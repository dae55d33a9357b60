/*
 * Turns an item's text settings into the numbers of a TOutputRequest. OutputRequestOf gathers them
 * through the smaller readers above it. Text that cannot be read falls back to a neutral value
 * instead of failing the job.
 */
#include "model/PictureFit.h"

#include <cmath>
#include <cstdlib>

#include "media/TextParsing.h"

namespace zephrion {
namespace {

constexpr const char* kIgnoreMe = "ignore_me";

}  // namespace

TZoom ZoomOf(const std::string& value) {
  if (value == "letterbox") return TZoom::Letterbox;
  if (value == "crop") return TZoom::Crop;
  return TZoom::Stretch;
}

int DiscTargetOf(const std::string& ext) {
  if (ext == ".vcd") return 1;
  if (ext == ".svcd") return 2;
  if (ext == ".dvd") return 3;
  return 0;
}

bool ReadAspect(const std::string& text, long long& num, long long& den) {
  num = 0;
  den = 1;
  if (const size_t colon = text.find(':'); colon != std::string::npos) {
    const int width = ParseNumber<int>(text.substr(0, colon), kLenientNumber).value_or(0);
    const int height = ParseNumber<int>(text.substr(colon + 1), kLenientNumber).value_or(0);
    if (width <= 0 || height <= 0) return false;
    num = width;
    den = height;
    return true;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  constexpr long long kScale = 10000;
  // The negated test also refuses NaN. Trailing text and values above 1000 are refused as well;
  // "1.7778" gives 17778/10000.
  if (text.empty() || end == nullptr || *end != '\0' || !(value > 0) || value > 1000) return false;
  num = std::llround(value * kScale);
  den = kScale;
  return num > 0;
}

TOutputRequest OutputRequestOf(const TMediaInfo& item) {
  TOutputRequest request;
  request.Source = item.SourcePicture;
  request.SourceAspect = item.SourceAspect;
  if (item.Crop) request.Crop = {item.Crop->Left, item.Crop->Top, item.Crop->Right, item.Crop->Bottom};
  // An unreadable size becomes an empty one, the same as no fixed size.
  if (item.FrameSize != kIgnoreMe)
    request.FixedSize = ParseFrameSize(item.FrameSize, kLenientNumber).value_or(TPictureSize{});
  request.Zoom = ZoomOf(item.Zoom);
  // The result can be ignored, because a numerator of 0 already means that no aspect was asked
  // for.
  if (item.Aspect != kIgnoreMe) ReadAspect(item.Aspect, request.AspectNum, request.AspectDen);
  // Disc players know only the disc's own shapes.
  const int disc = DiscTargetOf("." + item.OutputExt);
  // Applies only when no aspect was read and the frame is fixed, so an explicit aspect wins.
  if (request.AspectNum == 0 && !request.FixedSize.Empty() && disc != 0) {
    request.AspectNum = disc == 3 ? 16 : 4;
    request.AspectDen = disc == 3 ? 9 : 3;
  }
  return request;
}

}  // namespace zephrion
