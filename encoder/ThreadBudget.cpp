/*
 * Computes thread shares and keeps the held total, with no lock of its own. Shares have a floor,
 * so the total can exceed the hardware count and the free count can turn negative.
 */
#include "encoder/ThreadBudget.h"

#include <algorithm>

#include "media/Processors.h"

namespace zephrion {

int ThreadShare(int freeThreads, int starting, int hardwareThreads, int running) {
  const int places = std::max(1, starting);
  const int together = std::max(1, running);
  const int ofTheFree = (freeThreads + places - 1) / places;
  // Adding half the divisor rounds to nearest: 15 threads over 8 tasks give (30 + 8) / 16 = 2,
  // even when one is free.
  const int evenSplit = (2 * hardwareThreads + together) / (2 * together);
  return std::max({1, ofTheFree, evenSplit});
}

TThreadBudget::TThreadBudget(int hardwareThreads) : HardwareThreads(std::max(1, hardwareThreads)) {}

int TThreadBudget::Take(int starting, int running) {
  const int share = ThreadShare(HardwareThreads - HeldThreads, starting, HardwareThreads, running);
  HeldThreads += share;
  return share;
}

void TThreadBudget::Release(int threads) { HeldThreads = std::max(0, HeldThreads - threads); }

int CodecThreadCount(int share, int hardwareThreads) { return share >= hardwareThreads ? 0 : share; }

int MostCodecThreads() {
  constexpr int kThreadsPerHardwareThread = 4;
  return kThreadsPerHardwareThread * AvailableHardwareThreads();
}

}  // namespace zephrion
