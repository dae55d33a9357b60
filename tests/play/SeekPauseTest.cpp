// Seeking (with and without waiting, out of range, while another seek is pending) and pausing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "tests/play/PlayTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::test {
namespace {

// 12 s: key pictures at 0 and 10 s (the encoder's default interval of 250 pictures).
std::string LongClip() { return PlayClip("h264_aac_12s.mp4", 12.0); }

// A snapshot right after a seek that waited shows the target's picture, or a later one by as much as the
// playback went on since the seek returned (on a busy machine this thread may come to the snapshot late).
void ExpectSnapshotAtTarget(TFFPlayer& player, int64_t target, std::chrono::steady_clock::time_point returned) {
  int64_t time = -1;
  player.Snapshot(time);
  const int64_t late =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - returned).count();
  EXPECT_GE(time, target - 100000);
  EXPECT_LE(time, target + 100000 + late);
}

TEST(Seek, WithWaitReturnsWithThePictureAtTheTarget) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(LongClip())) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 200000; }));
  memory.Player.Seek(10000000, 0, true);
  const auto returned = std::chrono::steady_clock::now();
  EXPECT_FALSE(memory.Player.Seeking());
  ExpectSnapshotAtTarget(memory.Player, 10000000, returned);
  ASSERT_TRUE(WaitUntil([&] { return recorder.LastPosition() >= 10000000; }));
  ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
}

TEST(Seek, SeekAndStopWhileTheReaderWaitsOnFullQueuesAreServedAtOnce) {
  // Uncompressed sound fills the sound queue to its limit within two seconds: from then on the read
  // thread waits for room instead of being at the end of the file.
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("h264_pcm_12s.mkv", 12.0, "libx264", "pcm_s16le")))
      << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 2500000; }));
  const auto seekStart = std::chrono::steady_clock::now();
  memory.Player.Seek(10000000, 0, true);
  const auto returned = std::chrono::steady_clock::now();
  EXPECT_LT(returned - seekStart, std::chrono::milliseconds(500));
  ExpectSnapshotAtTarget(memory.Player, 10000000, returned);
  ASSERT_TRUE(WaitUntil([&] { return recorder.LastPosition() >= 10500000; }));
  const auto stopStart = std::chrono::steady_clock::now();
  memory.Player.Stop(true);
  EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::milliseconds(500));
  EXPECT_FALSE(recorder.Has(psEnd));
}

TEST(Seek, ASeekWhileAnotherIsPendingIsIgnored) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(LongClip())) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 200000; }));
  memory.Player.Seek(10000000, 0, false);
  memory.Player.Seek(0, 0, false);
  ASSERT_TRUE(WaitUntil([&] { return !memory.Player.Seeking(); }));
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() >= 10000000; }));
}

TEST(Seek, OutOfRangeTargetsLandAtTheEnds) {
  struct TCase {
    int64_t Target;
    bool AtEnd;
  };
  for (const TCase item : {TCase{-5000000, false}, TCase{0, false}, TCase{100000000, true}}) {
    SCOPED_TRACE(item.Target);
    TMemoryPlayer memory;
    TPlayerRecorder recorder(memory.Player);
    ASSERT_TRUE(memory.Player.Open(LongClip())) << memory.Player.LastErrorMessage();
    ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 1000000; }));
    memory.Player.Seek(item.Target, 0, true);
    if (item.AtEnd) {
      ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
      EXPECT_EQ(recorder.LastPosition(), memory.Player.FileDuration());
    } else {
      ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() < 500000; }, std::chrono::seconds(10)));
      EXPECT_FALSE(recorder.Has(psEnd));
    }
  }
}

// What SDL's disk audio driver writes, for one player run.
class TDiskAudio {
 public:
  TDiskAudio() : File(Folder.Name("audio.raw")) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    Previous = driver != nullptr ? driver : "";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", File.c_str(), 1);
  }
  ~TDiskAudio() {
    if (Previous.empty()) {
      unsetenv("SDL_AUDIODRIVER");
    } else {
      setenv("SDL_AUDIODRIVER", Previous.c_str(), 1);
    }
  }
  std::string Bytes() const { return ReadFileBytes(File); }

 private:
  TScratchFolder Folder;
  std::string File;
  std::string Previous;
};

bool AllZero(const std::string& bytes) { return bytes.find_first_not_of('\0') == std::string::npos; }

TEST(Pause, AfterALongPauseThePicturesComeAtTheirRateAgain) {
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(LongClip())) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 500000; }));
  memory.Player.TogglePause();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  ServeMainThreadFor(std::chrono::milliseconds(1500));
  const int64_t pausedAt = memory.Player.CurrentPosition();
  const int presentsBefore = memory.Record->Presents();
  memory.Player.TogglePause();
  const auto resumed = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return memory.Record->Presents() > presentsBefore; }));
  EXPECT_LT(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(200));
  ServeMainThreadFor(std::chrono::duration_cast<std::chrono::milliseconds>(resumed + std::chrono::seconds(1) -
                                                                           std::chrono::steady_clock::now()));
  // One second of playing: a second of position, none of the pause counted, and pictures at about their
  // rate of 25 (a slow build shows a few less; a playback stuck after the pause shows a handful).
  EXPECT_GE(memory.Record->Presents() - presentsBefore, 15);
  EXPECT_NEAR(static_cast<double>(memory.Player.CurrentPosition() - pausedAt), 1000000.0, 200000.0);
}

TEST(Sound, VolumeAndMuteDecideWhatReachesTheDevice) {
  struct TCase {
    int Volume;
    bool Mute;
    bool Silent;
  };
  for (const TCase item : {TCase{128, false, false}, TCase{0, false, true}, TCase{128, true, true}}) {
    SCOPED_TRACE(testing::Message() << "volume " << item.Volume << " mute " << item.Mute);
    TDiskAudio disk;
    {
      TMemoryPlayer memory;
      TPlayerRecorder recorder(memory.Player);
      memory.Player.SetAudioVolume(item.Volume);
      memory.Player.SetMute(item.Mute);
      ASSERT_TRUE(memory.Player.Open(PlayClip("aac_only_1s.m4a", 1.0, ""))) << memory.Player.LastErrorMessage();
      ASSERT_TRUE(recorder.WaitFor(psEnd, std::chrono::seconds(30)));
    }
    const std::string bytes = disk.Bytes();
    ASSERT_GT(bytes.size(), 44100u * 2 * 2 / 2);
    EXPECT_EQ(AllZero(bytes), item.Silent);
  }
}

TEST(Sound, PausePlaysSilenceAndResumeGoesOn) {
  TDiskAudio disk;
  TMemoryPlayer memory;
  TPlayerRecorder recorder(memory.Player);
  ASSERT_TRUE(memory.Player.Open(PlayClip("aac_only_3s.m4a", 3.0, ""))) << memory.Player.LastErrorMessage();
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > 500000; }));
  memory.Player.TogglePause();
  ASSERT_TRUE(recorder.WaitFor(psPause));
  // What was queued before the pause may still come out; after that only silence.
  constexpr size_t kSilentTail = 4096;
  ASSERT_TRUE(WaitUntil([&] {
    const std::string bytes = disk.Bytes();
    return bytes.size() >= kSilentTail && AllZero(bytes.substr(bytes.size() - kSilentTail));
  }));
  const int64_t pausedAt = memory.Player.CurrentPosition();
  const size_t before = disk.Bytes().size();
  ServeMainThreadFor(std::chrono::milliseconds(500));  // a stretch in which playing sound would have come out
  const std::string during = disk.Bytes().substr(before);
  EXPECT_GT(during.size(), 0u);
  EXPECT_TRUE(AllZero(during));
  EXPECT_NEAR(static_cast<double>(memory.Player.CurrentPosition()), static_cast<double>(pausedAt), 30000.0);
  memory.Player.TogglePause();
  ASSERT_TRUE(recorder.WaitFor(psResume));
  ASSERT_TRUE(WaitUntil([&] { return memory.Player.CurrentPosition() > pausedAt + 300000; }));
  const size_t resumed = disk.Bytes().size();
  EXPECT_TRUE(WaitUntil([&] { return !AllZero(disk.Bytes().substr(resumed)); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace zephrion::test
