// How many codec threads the player's video decoder gets when its DecoderThreads is 0 (automatic).
#pragma once

namespace zephrion {

// Enough frame threads to decode the picture rate (Width x Height x FramesPerSecond; a rate of 0 or less
// counts as 25) in real time with room to spare, at most HardwareThreads, at least 1. No more than that:
// every frame thread holds one more picture back at the start and costs synchronisation on every picture.
int AutomaticDecoderThreads(int width, int height, double framesPerSecond, unsigned hardwareThreads);

}  // namespace zephrion
