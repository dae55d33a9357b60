// A/V offsets measured from outside a player: when each flash of a clip was presented and when each beep
// was played, paired up.
#pragma once

#include <vector>

namespace zephrion::test {

// For every picture flash, the nearest sound onset within Within seconds of it: onset minus flash
// (seconds; positive: the sound came late). Flashes without such an onset give nothing.
std::vector<double> SoundMinusPicture(const std::vector<double>& flashes, const std::vector<double>& onsets,
                                      double within = 0.4);

}  // namespace zephrion::test
