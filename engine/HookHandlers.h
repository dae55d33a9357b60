// The callbacks through which a job shows its owner decoded samples and pictures. All run on the run's
// thread; a bitmap handed to a handler belongs to the job and must not be kept after the handler returns.
#pragma once

#include <cstdint>
#include <functional>

#include "media/Av.h"
#include "media/Bitmap.h"

namespace zephrion {

class TCustomFFmpeg;

// The picture as a bitmap, its frame number and time (us). The handler may draw on the bitmap; its drawing
// goes into the video while Update stays true. Unhook set to true switches the hook off for the job.
using TVideoHookHandler = std::function<void(TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position,
                                             bool& update, bool& unhook)>;

// A picture of the conversion for the owner's own preview.
using TPreviewHandler = std::function<void(TCustomFFmpeg* sender, Bitmap* bitmap, int frameNumber, int64_t position)>;

// A decoded audio chunk in the decoder's own sample format: its planes (one for packed formats, one per
// channel for planar ones; the handler may change the samples in place), time (us), size in bytes over all
// planes, sample rate, channels and format.
using TAudioHookHandler = std::function<void(TCustomFFmpeg* sender, uint8_t* const* planes, int64_t position, int size,
                                             int sampleRate, int channels, AVSampleFormat format)>;

}  // namespace zephrion
