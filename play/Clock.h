// A clock of the playback (the pictures', the sound's or the external one): a time in seconds that was
// true at a wall-clock moment (seconds, PlayerNowSeconds) and runs on with the wall clock from there.
// One thread sets it, any thread reads it: the time and its moment are kept as one pair.
#pragma once

#include <mutex>

namespace zephrion {

class TClock {
 public:
  // From the wall-clock moment Now on, the clock reads Time.
  void Set(double time, double now) {
    std::lock_guard<std::mutex> guard(Lock);
    SetTime = time;
    Drift = time - now;
    WasSet = true;
  }
  // The time it was set to last (0 before).
  double Time() const {
    std::lock_guard<std::mutex> guard(Lock);
    return SetTime;
  }
  // The time at Now, run on from the last setting (Now itself before the first).
  double Running(double now) const {
    std::lock_guard<std::mutex> guard(Lock);
    return Drift + now;
  }
  bool IsSet() const {
    std::lock_guard<std::mutex> guard(Lock);
    return WasSet;
  }

 private:
  mutable std::mutex Lock;
  double SetTime = 0;
  double Drift = 0;
  bool WasSet = false;
};

}  // namespace zephrion
