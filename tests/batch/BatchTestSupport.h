// What the batch suites share: profiles made in code, the service's events as they arrive, waiting on
// the main thread, and reading back what an output holds.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchService.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"

namespace zephrion::test {

// A small AVI profile: one MPEG-4 video choice (320x240, stretch) and one MP2 audio choice.
std::unique_ptr<TProfile> SmallAviProfile();
// An audio-only profile (MP2 in .mp2).
std::unique_ptr<TProfile> AudioProfile();

// A clip of the generator, by name, size, length and codecs (cached like every generated clip).
std::string MakeClip(const std::string& name, int width, int height, double seconds, const std::string& videoCodec,
                     const std::string& audioCodec, const std::string& pattern = "testsrc2", int frameRate = 25);

// Probes a file that must be accepted.
std::unique_ptr<TBatchItem> ProbeAccepted(const std::string& path, bool anyDecodable = false);

// Every event the service delivered, in order.
class TEventLog {
 public:
  explicit TEventLog(TBatchService& service);
  const std::vector<TItemEvent>& Items() const { return ItemEvents; }
  const std::vector<std::string>& Lines() const { return LogLines; }
  bool Ended() const { return Summaries.size() == 1; }
  const TBatchSummary& Summary() const { return Summaries.at(0); }
  // The states of one item, in order (progress reports left out).
  std::vector<TItemState> StatesOf(int position) const;
  // Called for each item event after it is recorded.
  std::function<void(const TItemEvent&)> OnItem;

 private:
  std::vector<TItemEvent> ItemEvents;
  std::vector<std::string> LogLines;
  std::vector<TBatchSummary> Summaries;
};

// What an output holds, read back with the decoder.
struct TOutputFacts {
  bool Opened = false;
  std::string FormatName;
  int64_t Duration = -1;  // microseconds
  std::string VideoCodec;
  std::string AudioCodec;
  int Width = 0;
  int Height = 0;
  int SarNum = 0;  // 0: not set (square)
  int SarDen = 1;
  double FrameRate = 0;  // the video stream's average rate
};
TOutputFacts ReadOutput(const std::string& fileName);

// Picture number Index (1-based) of the file's video, as a 24-bit bitmap; empty when it does not decode.
Bitmap ReadPicture(const std::string& fileName, int index);

// The colour a pixel mostly is: 'W' (light), 'K' (dark), else 'R', 'G' or 'B' when one channel clearly
// leads, else '?'.
char ColourAt(const Bitmap& picture, int x, int y);

}  // namespace zephrion::test
