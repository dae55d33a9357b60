// The codec choices of a profile: one video or audio codec setting with its choice lists. Lists the
// catalogue does not give stay absent.
#pragma once

#include <string>

#include "model/ValueList.h"

namespace zephrion {

class TVideoCodc {
 public:
  std::string Name;       // "NTSC" and "PAL" also pick the television norm of disc outputs
  std::string Reference;  // the codec file as the profile file refers to it
  std::string Codec;
  TValueList FrameSize;
  TValueList Bitrate;  // display texts only, lowest first
  TValueList FrameRate;
  TValueList Zoom;    // no default kept
  TValueList Aspect;  // no default kept
  TValueList Level;   // display texts only, no default kept
  bool SameQuality = false;
  bool Pass = false;
};

class TAudioCodc {
 public:
  std::string Name;
  std::string Reference;  // the codec file as the profile file refers to it
  std::string Codec;
  TValueList SampleRate;  // display texts only
  TValueList Bitrate;     // display texts only, lowest first
  TValueList Channels;
  TValueList RateMode;    // display texts only, no default kept
  TValueList VbrQuality;  // display texts only, no default kept
};

}  // namespace zephrion
