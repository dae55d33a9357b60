// Calls into the FFmpeg libraries go through av::name(...): function pointers bound by name when the
// library is loaded. The types come from the real headers, so every call is type-checked, and a direct
// call to a library function fails the link because nothing links against the libraries.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libpostproc/postprocess.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace av {
#define ZEPHRION_BIND(name) extern decltype(&::name) name;
#include "media/AvUtilNames.inc"
#include "media/SwResampleNames.inc"
#include "media/SwScaleNames.inc"
#include "media/PostProcNames.inc"
#include "media/AvCodecNames.inc"
#include "media/AvFormatNames.inc"
#include "media/AvFilterNames.inc"
#include "media/AvDeviceNames.inc"
#undef ZEPHRION_BIND
}  // namespace av
