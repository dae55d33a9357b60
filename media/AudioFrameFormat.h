// What a sample converter is made for: the sample format, rate and channel layout of the frames it takes.
// A decoder of a damaged or edited stream can change any of them from one frame to the next, and a
// converter fed frames it was not made for reads planes that are not there.
#pragma once

#include <cstdint>
#include <string>

#include "media/Av.h"

namespace zephrion {

struct TAudioFrameFormat {
  int Format = AV_SAMPLE_FMT_NONE;
  int SampleRate = 0;
  int Channels = 0;
  uint64_t Layout = 0;  // the channel mask of a layout in native order, 0 for any other

  bool operator==(const TAudioFrameFormat&) const = default;
};

TAudioFrameFormat AudioFrameFormat(const AVFrame& frame);

// "44100 Hz, 2 channels, fltp": the text of a frame format in log lines.
std::string AudioFrameFormatText(const TAudioFrameFormat& format);

// A layout the resampler takes: a layout in native order as it is, any other as the default layout of its
// channel count. The caller uninitialises it.
AVChannelLayout ResamplerChannelLayout(const AVChannelLayout& layout);

}  // namespace zephrion
