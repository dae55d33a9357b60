// Pre-roll: pictures and sound a file puts before its start, as many encoders write them for a clip cut
// out of a longer recording. Matroska stores them with negative times, which its demuxer hands out as no
// times at all (and the libraries then count the sound's times on from zero, as if it began there). They
// are decoded, since what follows needs them, but not converted: the file's timeline starts at its first
// stored time, in every stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/Av.h"

namespace zephrion {

// For each stream of the opened input, how many of its first packets are pre-roll: packets without a
// stored time before the stream's first one, where that first time lies at the file's start. All 0 when
// every stream's start is known. Reads the file's beginning through a second demuxer of the same format,
// which reports only the times the file stores.
std::vector<int64_t> CountPreRollPackets(const std::string& fileName, const AVFormatContext* opened);

}  // namespace zephrion
