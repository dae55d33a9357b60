// Player test support.
#include "tests/play/PlayTestSupport.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "media/MainThread.h"

namespace zephrion::test {

// Both handlers keep a pointer to this recorder, so it must stay alive for as long as the player
// can deliver to them.
TPlayerRecorder::TPlayerRecorder(TCustomPlayer& player) {
  player.SetOnState([this](TCustomPlayer*, TPlayState state) {
    // With main-thread delivery switched off the handlers run on the player's event thread while
    // the test reads the lists.
    std::lock_guard<std::mutex> guard(Lock);
    StateList.push_back(state);
    ++DeliveryCount;
  });
  player.SetOnPosition([this](TCustomPlayer*, int64_t position) {
    std::lock_guard<std::mutex> guard(Lock);
    PositionList.push_back(position);
    ++DeliveryCount;
  });
}

std::vector<TPlayState> TPlayerRecorder::States() const {
  std::lock_guard<std::mutex> guard(Lock);
  return StateList;
}

std::vector<int64_t> TPlayerRecorder::Positions() const {
  std::lock_guard<std::mutex> guard(Lock);
  return PositionList;
}

int TPlayerRecorder::Count(TPlayState state) const {
  std::lock_guard<std::mutex> guard(Lock);
  int count = 0;
  for (TPlayState seen : StateList) count += seen == state ? 1 : 0;
  return count;
}

// A state recorded before the call counts too, so the wait may end at once. The lock is taken anew
// inside each check; holding it across the wait would block the handlers.
bool TPlayerRecorder::WaitFor(TPlayState state, std::chrono::milliseconds timeout) const {
  return WaitUntil([this, state] { return Has(state); }, timeout);
}

int64_t TPlayerRecorder::LastPosition() const {
  std::lock_guard<std::mutex> guard(Lock);
  // No position yet is told apart from a real position 0.
  return PositionList.empty() ? AV_NOPTS_VALUE : PositionList.back();
}

int TPlayerRecorder::Deliveries() const {
  std::lock_guard<std::mutex> guard(Lock);
  return DeliveryCount;
}

TMemoryPlayer::TMemoryPlayer(int windowWidth, int windowHeight) : Record(std::make_shared<TMemoryVideoRecord>()) {
  Record->SetWindowSize(windowWidth, windowHeight);
  // An empty probe still installs the factory, which is what sends the pictures to Record.
  SetThreadProbe({});
}

void TMemoryPlayer::SetThreadProbe(std::function<void(const char* thread)> probe) {
  // The factory and its outputs share ownership of the record through this copy, so they need no
  // pointer to the TMemoryPlayer. Each call replaces the whole factory, not just the probe.
  std::shared_ptr<TMemoryVideoRecord> record = Record;
  Player.SetOutputFactory(
      {MakeSdlAudioOutput, [record] { return std::make_unique<TMemoryVideoOutput>(record); }, std::move(probe)});
}

std::string PlayClip(const std::string& name, double seconds, const std::string& videoCodec,
                     const std::string& audioCodec, int width, int height) {
  TClipSpec spec;
  spec.FileName = "play/" + name;
  spec.VideoCodec = videoCodec;
  spec.AudioCodec = audioCodec;
  spec.Seconds = seconds;
  spec.Width = width;
  spec.Height = height;
  return GenerateClip(spec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened inserts nothing, so the result is the same empty string as for an
  // empty file.
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace zephrion::test
