// What the encoder suites share: a scratch folder, clips made for them, a recorder of the component's
// events and a main-thread wait that serves queued calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "encoder/FFEncoder.h"
#include "encoder/WorkerProtocol.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace zephrion::test {

// A 320x240 25 fps MPEG-4 + MP2 AVI of Seconds (generated once per length).
std::string ShortClip(double seconds);

// A worker's job: Input to Output as MPEG-4 + MP2, one codec thread, progress every 100 ms.
TWorkerJob WorkerClipJob(const std::string& input, const std::string& output);

// The component's termination events as they arrive, with the thread each came on.
struct TTerminateRecord {
  TTerminateInfo Info;
  std::thread::id Thread;
};

class TEventRecorder {
 public:
  // Records OnTerminate (and OnProgress when Progress is set) of Encoder.
  explicit TEventRecorder(TFFEncoder& encoder, bool progress = false);
  std::vector<TTerminateRecord> Terminations() const;
  std::vector<TProgressInfo> Progress() const;
  std::vector<std::thread::id> ProgressThreads() const;
  bool BatchEnded() const;
  // Called from the termination handler before the event is recorded.
  std::function<void(const TTerminateInfo&)> AfterTerminate;

 private:
  mutable std::mutex Lock;
  std::vector<TTerminateRecord> Ended;
  std::vector<TProgressInfo> Reports;
  std::vector<std::thread::id> ReportThreads;
};

// Duration (us), stream kinds and codec names of a file as the decoder component reads it.
struct TOutputFacts {
  bool Opened = false;
  std::string FormatName;
  int64_t Duration = -1;
  std::string VideoCodec;  // empty: no video stream
  std::string AudioCodec;
  int Width = 0;
  int Height = 0;
  int AudioStreams = 0;
  std::vector<std::string> AudioCodecs;
};
TOutputFacts ReadOutput(const std::string& fileName);

// While it lives, the workers it starts let a SIGSEGV end them: the sanitizers' own handler (address or
// thread sanitizer) would turn the signal into an exit code.
class TPlainSegv {
 public:
  TPlainSegv();
  ~TPlainSegv();
  TPlainSegv(const TPlainSegv&) = delete;
  TPlainSegv& operator=(const TPlainSegv&) = delete;

 private:
  struct TSaved {
    const char* Name;
    bool WasSet = false;
    std::string Value;
  };
  std::vector<TSaved> Saved;
};

}  // namespace zephrion::test
