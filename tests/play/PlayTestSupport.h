// What the player suites share: a recorder of the notifications a player delivers, waits that keep the
// main-thread call queue turning, players on the in-memory video output, and the clips they play.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "play/FFPlayer.h"
#include "play/MemoryVideoOutput.h"
#include "tests/support/TestMedia.h"
#include "tests/support/WaitUntil.h"

namespace zephrion::test {

// Records everything a player delivers (on the main thread, as the player is set by default).
class TPlayerRecorder {
 public:
  explicit TPlayerRecorder(TCustomPlayer& player);
  std::vector<TPlayState> States() const;
  std::vector<int64_t> Positions() const;
  int Count(TPlayState state) const;
  bool Has(TPlayState state) const { return Count(state) > 0; }
  bool WaitFor(TPlayState state, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
  int64_t LastPosition() const;
  int Deliveries() const;

 private:
  mutable std::mutex Lock;
  std::vector<TPlayState> StateList;
  std::vector<int64_t> PositionList;
  int DeliveryCount = 0;
};

// A player whose pictures go to memory (window WindowWidth x WindowHeight, 0: as large as the video).
struct TMemoryPlayer {
  explicit TMemoryPlayer(int windowWidth = 0, int windowHeight = 0);
  // The playback threads call Probe as each begins (TPlayerOutputFactory::ThreadProbe), from the next Open.
  void SetThreadProbe(std::function<void(const char* thread)> probe);
  std::shared_ptr<TMemoryVideoRecord> Record;
  TFFPlayer Player;
};

// Short clips for the player: Seconds of 320x240 25 fps H.264 + AAC in MP4 unless said otherwise.
std::string PlayClip(const std::string& name, double seconds = 2.0, const std::string& videoCodec = "libx264",
                     const std::string& audioCodec = "aac", int width = 320, int height = 240);

// Reads what SDL's disk audio driver wrote.
std::string ReadFileBytes(const std::string& path);

}  // namespace zephrion::test
