// The run state of a conversion job: the lifecycle flags and events, the owner's callbacks, the pause gate
// of the worker, the codecs the run has open and the counters of what it wrote.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/Event.h"
#include "media/LibraryHolders.h"

namespace zephrion {

class TCustomFFmpeg;
class TConvertThread;
class TDoTerminateThread;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Current input file (-1 in the final report), frame number, frames per second, quality, bit rate (kbit/s),
// total output size (bytes), output time (us), expected duration (us, -1 unknown).
using TProgressHandler =
    std::function<void(TCustomFFmpeg* sender, int currentInputFile, int frameNumber, int fps, float quality,
                       float bitRate, int64_t totalSize, int64_t time, int64_t totalDuration)>;
using TTerminateHandler = std::function<void(TCustomFFmpeg* sender)>;

// Closed by Pause, opened by Resume and Stop; the worker waits at it at its safe points.
class TPauseGate {
 public:
  void Close();
  void Open();
  bool IsClosed() const;
  void Pass();             // returns at once while open
  bool HasWaiter() const;  // a thread waits in Pass

 private:
  mutable std::mutex Lock;
  std::condition_variable Opened;
  bool Closed = false;
  int Waiting = 0;
};

// A codec the run opened: closed (under the codec lock) by the end of the run, or by the run body after a
// failure. Context points into the job's stream entry that owns the codec context.
struct TOpenCodec {
  TCodecContextPtr* Context = nullptr;
  TAvMemoryPtr<char> PassTwoStats;  // the encoder's input statistics (second pass)
};

// Closes every codec of the list, each under the codec lock, releasing its second-pass statistics text.
void CloseOpenCodecs(std::vector<TOpenCodec>& codecs);

struct TRunCounters {
  int64_t VideoSize = 0;  // bytes of video written
  int64_t AudioSize = 0;
  int64_t ExtendedSize = 0;  // bytes of encoder global headers
  int DupFrameCount = 0;
  int DropFrameCount = 0;
  bool DupDropChanged = false;
  int BitBufferSize = 262144;  // largest encoded picture the run expects: 6 x width x height + 200
  int64_t TimerStart = 0;      // wall clock (us) at the start of the loop
};

struct TRunState {
  TRunState();
  ~TRunState();  // the worker threads are complete types only where the run is implemented
  TRunState(const TRunState&) = delete;
  TRunState& operator=(const TRunState&) = delete;

  std::atomic<bool> Running{false};
  std::atomic<bool> Stopping{false};
  std::atomic<bool> FinishedOk{false};
  std::atomic<bool> Terminated{false};
  std::atomic<bool> ErrorFlag{false};
  std::atomic<bool> WorkerReleased{false};  // termination was delivered: the worker no longer counts
  mutable std::mutex ErrorLock;
  std::string ErrorMessage;
  std::string ResultNote;  // what a finished run says about outputs that came out short (under ErrorLock)

  int64_t ProgressIntervalUs = 500000;
  int64_t PreviewIntervalUs = 100000;
  TProgressHandler ProgressHandler;
  TTerminateHandler TerminateHandler;

  TEvent RunFinishedEvent{true};
  TEvent TerminatedEvent{true};
  std::unique_ptr<TConvertThread> Worker;
  std::unique_ptr<TDoTerminateThread> TerminateThread;
  TPauseGate PauseGate;

  std::vector<TOpenCodec> OpenEncoders;
  std::vector<TOpenCodec> OpenDecoders;
  TRunCounters Counters;
};

}  // namespace zephrion
