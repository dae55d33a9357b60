// How the codec threads of a batch are shared: a task that starts takes its share of the hardware threads
// that running tasks do not hold, and gives it back when it ends. The free threads are spread over the
// tasks that start into the free places, the first of them taking the remainder, so that together they
// use the whole machine; a task that starts when fewer tasks remain than places gets a larger share.
#pragma once

namespace zephrion {

// The share of one task: Free threads spread over Starting tasks (this one included), at least one.
int ThreadShare(int freeThreads, int starting);

class TThreadBudget {
 public:
  explicit TThreadBudget(int hardwareThreads = 1);

  // Takes the share of a task that starts now while Starting tasks (this one included) start into the
  // free places.
  int Take(int starting);
  // Gives back what Take handed out.
  void Release(int threads);
  int Held() const { return HeldThreads; }
  int Hardware() const { return HardwareThreads; }

 private:
  int HardwareThreads;
  int HeldThreads = 0;
};

// The hardware threads this process may run on (its CPU affinity), at least one.
int AvailableHardwareThreads();

}  // namespace zephrion
