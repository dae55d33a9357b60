/*
 * Reduces a frame's audio format to a small comparable value, renders that value as log text, and
 * picks a channel layout the resampler accepts.
 */
#include "media/AudioFrameFormat.h"

#include <string>

#include "media/FormatText.h"

namespace zephrion {

TAudioFrameFormat AudioFrameFormat(const AVFrame& frame) {
  const AVChannelLayout& layout = frame.ch_layout;
  // The mask is read only in native order, since other orders may keep something else in the same
  // union.
  return {frame.format, frame.sample_rate, layout.nb_channels,
          layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0};
}

std::string AudioFrameFormatText(const TAudioFrameFormat& format) {
  const char* name = av::av_get_sample_fmt_name(static_cast<AVSampleFormat>(format.Format));
  return FormatText("%d Hz, %d channels, %s", format.SampleRate, format.Channels, name != nullptr ? name : "none");
}

AVChannelLayout ResamplerChannelLayout(const AVChannelLayout& layout) {
  // Zeroed first because av_channel_layout_copy uninitialises its destination before copying.
  AVChannelLayout usable{};
  if (layout.order == AV_CHANNEL_ORDER_NATIVE)
    av::av_channel_layout_copy(&usable, &layout);
  else
    av::av_channel_layout_default(&usable, layout.nb_channels);
  return usable;
}

}  // namespace zephrion
