/*
 * Fills the choice lists of the video and audio codec classes from comma texts, and finds the
 * value that belongs to a display text. Each setter replaces its lists whole, and a paired setter
 * splits both texts without comparing their lengths, so MatchingValue has to cope with lists that
 * do not match.
 */
#include "model/CodecChoices.h"

#include <algorithm>

namespace zephrion {

// Blanks separate items as well as commas, so a display text holding one must be quoted or it
// shifts the pairing with its value.
void TVideoCodc::SetSizes(const std::string& items, const std::string& values) {
  SizeItems = SplitCommaText(items);
  SizeValues = SplitCommaText(values);
}

void TVideoCodc::SetBitrates(const std::string& items) { BitrateItems = SplitCommaText(items); }

void TVideoCodc::SetFrameRates(const std::string& items, const std::string& values) {
  FrameRateItems = SplitCommaText(items);
  FrameRateValues = SplitCommaText(values);
}

void TVideoCodc::SetZooms(const std::string& items, const std::string& values) {
  ZoomItems = SplitCommaText(items);
  ZoomValues = SplitCommaText(values);
}

void TVideoCodc::SetAspects(const std::string& items, const std::string& values) {
  AspectItems = SplitCommaText(items);
  AspectValues = SplitCommaText(values);
}

void TVideoCodc::SetLevels(const std::string& items) { LevelItems = SplitCommaText(items); }

void TAudioCodc::SetSampleRates(const std::string& items) { SampleRateItems = SplitCommaText(items); }

void TAudioCodc::SetBitrates(const std::string& items) { BitrateItems = SplitCommaText(items); }

void TAudioCodc::SetChannels(const std::string& items, const std::string& values) {
  ChannelItems = SplitCommaText(items);
  ChannelValues = SplitCommaText(values);
}

void TAudioCodc::SetRateModes(const std::string& items) { RateModeItems = SplitCommaText(items); }

void TAudioCodc::SetVbrQualities(const std::string& items) { VbrQualityItems = SplitCommaText(items); }

std::string MatchingValue(const TOptionalList& items, const TOptionalList& values, const std::string& displayText) {
  if (!items) return {};
  const auto found = std::find(items->begin(), items->end(), displayText);
  if (found == items->end()) return {};
  const auto index = static_cast<size_t>(found - items->begin());
  // Without a value at that index the display text serves as its own value: items "a,b" with
  // values "1" turn "a" into "1" and "b" into "b".
  if (values && index < values->size()) return (*values)[index];
  return displayText;
}

}  // namespace zephrion
