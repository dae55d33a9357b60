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

// One stream's pre-roll on its way through a decoder: its packets lose the times the libraries counted
// for them, and the units decoded from them are left out (those without a time, until the first with one
// or a decoder's delay after the pre-roll's last packet). One gate serves one thread.
class TPreRollGate {
 public:
  explicit TPreRollGate(int64_t packets = 0) { Start(packets); }

  // Starts a stream whose first `packets` packets are pre-roll (0: none).
  void Start(int64_t packets);
  // Ends the pre-roll, as a seek does: what is read afterwards is the file's own.
  void End() { Start(0); }
  // Takes the packet about to be decoded into account; true when it is one of the pre-roll's.
  bool MarkPacket(AVPacket* packet);
  // Whether a decoded unit is played or converted: false for those of the pre-roll.
  bool Keep(const AVFrame* frame);

 private:
  int64_t PacketsLeft = 0;
  int PacketsAfter = 0;
  bool InPreRoll = false;
};

}  // namespace zephrion
