// Keeping an encoder's own thread pools inside the thread count its job gives it. Most encoders take the
// count from the codec context; libx265 builds its pool from every core unless told otherwise, and
// libvpx-vp9 spreads its threads over rows only with row multithreading on.
#pragma once

#include <string>

struct AVCodec;
struct AVDictionary;

namespace zephrion {

// The frame threads of libx265 for a pool of Threads.
int X265FrameThreads(int threads);

// Adds to Options (the private options the open call gets) what keeps Codec within Threads; an option
// the job already sets is left as it is. Nothing for a thread count of 0 (the codec's own choice).
void AddCodecThreadOptions(const AVCodec* codec, int threads, AVDictionary** options);

}  // namespace zephrion
