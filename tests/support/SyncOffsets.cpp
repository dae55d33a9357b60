/*
 * Compares each flash with the whole onset list, so neither list needs sorting and one onset may
 * serve several flashes.
 */
#include "tests/support/SyncOffsets.h"

#include <cmath>

namespace zephrion::test {

std::vector<double> SoundMinusPicture(const std::vector<double>& flashes, const std::vector<double>& onsets,
                                      double within) {
  std::vector<double> offsets;
  for (const double flash : flashes) {
    double best = within;
    bool found = false;
    for (const double onset : onsets) {
      // An onset exactly at the limit counts.
      if (std::fabs(onset - flash) <= std::fabs(best)) {
        best = onset - flash;
        found = true;
      }
    }
    if (found) offsets.push_back(best);
  }
  return offsets;
}

}  // namespace zephrion::test
