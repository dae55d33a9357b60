// A/V synchronisation of a whole playback seen from outside the player, for the player's tests and its
// benchmark.
#pragma once

#include <string>
#include <vector>

namespace zephrion::test {

// Plays Clip (one that flashes and beeps together, FlashBeepClip) to its end on the in-memory outputs,
// which note when each picture was presented and when each sound buffer was taken (a device that plays
// what it takes at once); sound minus picture at every flash (SoundMinusPicture), seconds. Throws
// std::runtime_error when the clip does not open or does not end within a minute.
std::vector<double> PlayedSoundMinusPicture(const std::string& clip);

}  // namespace zephrion::test
