// A file's length when its container's is implausible. Capture programs write a header length from an
// early point of the recording, and demuxers of formats without a length guess one from a bit rate (an
// MPEG program stream whose video claims the largest bit rate it can store gets a few milliseconds). The
// times of the packets at the end of the file tell the length better: they are read with a second reader
// of the same file, so the caller's context is not moved.
#pragma once

#include "media/Av.h"

namespace zephrion {

// When the container's duration is missing, a guess from a bit rate, or far shorter than the time from the
// container's start to the end of its last packets (by more than a second and a fifth of its length, but
// not by more than its length again: times beyond are damaged ones), sets the context's duration to that
// time, its bit rate to the file's size over it, and the streams' durations that fall short likewise.
// True when it did. Nothing for formats whose lengths come from an index, inputs that are not local files,
// and ends without times. Call after reading the stream parameters.
bool CorrectImplausibleDuration(AVFormatContext& context);

}  // namespace zephrion
