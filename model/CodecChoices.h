// The codec choices of a profile: one video or audio codec setting with its value lists and values.
// Every value is kept as the catalogue text ("640x480", "768K", "ignore_me", "default"); only the job
// builder interprets them. A value list is a pair of lists matched by index: display texts (…Items) and
// values (…Values). Lists the catalogue does not give stay absent.
#pragma once

#include <string>

#include "model/CommaText.h"

namespace zephrion {

class TVideoCodc {
 public:
  std::string Name;  // "NTSC" and "PAL" also pick the television norm of disc outputs
  std::string Codec;
  TOptionalList SizeItems, SizeValues;
  std::string FrameSize;
  std::string SizeDefault;
  TOptionalList BitrateItems;  // lowest first
  std::string Bitrate;
  std::string BitrateDefault;
  TOptionalList FrameRateItems, FrameRateValues;
  std::string FrameRate;
  std::string FrameRateDefault;
  TOptionalList ZoomItems, ZoomValues;
  std::string Zoom;
  TOptionalList AspectItems, AspectValues;
  std::string Aspect;
  TOptionalList LevelItems;
  std::string Level;
  bool SameQuality = false;
  bool Pass = false;

  void SetSizes(const std::string& items, const std::string& values);
  void SetBitrates(const std::string& items);
  void SetFrameRates(const std::string& items, const std::string& values);
  void SetZooms(const std::string& items, const std::string& values);
  void SetAspects(const std::string& items, const std::string& values);
  void SetLevels(const std::string& items);
};

class TAudioCodc {
 public:
  std::string Name;
  std::string Codec;
  TOptionalList SampleRateItems;  // display text = value
  std::string SampleRate;
  std::string SampleRateDefault;
  TOptionalList BitrateItems;  // lowest first
  std::string Bitrate;
  std::string BitrateDefault;
  TOptionalList ChannelItems, ChannelValues;
  std::string Channels;
  std::string ChannelsDefault;
  TOptionalList RateModeItems;
  std::string RateMode;
  TOptionalList VbrQualityItems;
  std::string VbrQuality;

  void SetSampleRates(const std::string& items);
  void SetBitrates(const std::string& items);
  void SetChannels(const std::string& items, const std::string& values);
  void SetRateModes(const std::string& items);
  void SetVbrQualities(const std::string& items);
};

// The value that belongs to a display text of a value list: the entry of Values at the index the text has
// in Items; where the list has display texts only, the text itself. Empty when the text is not listed.
std::string MatchingValue(const TOptionalList& items, const TOptionalList& values, const std::string& displayText);

}  // namespace zephrion
