// How the codec threads of a batch are shared: a task that starts takes its share of the hardware threads
// that running tasks do not hold, and gives it back when it ends. The free threads are spread over the
// tasks that start into the free places, so that together they use the whole machine, and a task that
// starts when fewer tasks remain than places gets a larger share. No task gets less than an even split of
// the machine over the tasks that run with it (rounded to the nearest thread): eight equal files on 15
// threads take two each, where an exact split would leave one of them with a single thread, running twice
// as long as the others after they have ended.
#pragma once

namespace zephrion {

// The share of one task: Free threads spread over Starting tasks (this one included), and at least the
// even split of Hardware threads over Running tasks (this one and those starting with it included).
int ThreadShare(int freeThreads, int starting, int hardwareThreads, int running);

class TThreadBudget {
 public:
  explicit TThreadBudget(int hardwareThreads = 1);

  // Takes the share of a task that starts now while Starting tasks (this one included) start into the
  // free places and Running tasks (the starting ones included) will run together.
  int Take(int starting, int running);
  // Gives back what Take handed out.
  void Release(int threads);
  int Held() const { return HeldThreads; }
  int Hardware() const { return HardwareThreads; }

 private:
  int HardwareThreads;
  int HeldThreads = 0;
};

// The codec thread count of a task whose share is Share threads: the share itself, or 0 (the codec's own
// automatic choice) when it is the whole machine (one file, or the last one running), as a codec with frame
// threads keeps the machine busier with more threads than there are (x264 takes 1.5 x the threads).
int CodecThreadCount(int share, int hardwareThreads);

// The most codec threads one task may be given: four per hardware thread.
int MostCodecThreads();

}  // namespace zephrion
