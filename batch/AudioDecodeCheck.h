// Whether an audio stream of an open file really decodes: its decoder opens and gives at least one frame.
#pragma once

#include "media/Av.h"

namespace zephrion {

// Reads packets of the file (moving its read position) until one of StreamIndex's yields a frame or a
// bounded number of packets has been read. Never throws.
bool DecodesAudio(AVFormatContext* context, int streamIndex);

}  // namespace zephrion
