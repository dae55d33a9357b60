// A sound output without a device: a thread of its own asks for the samples at the pace a device would
// (one buffer per buffer's duration, paused while the player pauses it) and keeps what it was given with
// the time it took each buffer. Tests and benchmarks measure from it when the sound was played, from
// outside the player's own clocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "play/PlayerOutputs.h"

namespace zephrion {

// What the output was given; shared between its thread and whoever looks (any thread).
class TMemoryAudioRecord {
 public:
  // The times (steady clock, seconds) at which the sound rises above Level (0..1 of full scale) after at
  // least Quiet seconds below it: the starts of beeps, heard from the moment each buffer was taken.
  std::vector<double> SoundOnsets(double level = 0.25, double quiet = 0.5) const;
  // The sample frames taken so far.
  int64_t SamplesTaken() const;

 private:
  friend class TMemoryAudioOutput;
  struct TBuffer {
    double TakenAt = 0;            // steady clock, seconds
    std::vector<int16_t> Samples;  // interleaved
  };
  mutable std::mutex Lock;
  int SampleRate = 0;
  int Channels = 0;
  std::vector<TBuffer> Buffers;
};

class TMemoryAudioOutput final : public TAudioOutput {
 public:
  explicit TMemoryAudioOutput(std::shared_ptr<TMemoryAudioRecord> record) : Record(std::move(record)) {}
  ~TMemoryAudioOutput() override;

  bool Init(const std::string& driver, std::string& error) override;
  bool Open(const TAudioFormat& wanted, TFill fill, TAudioFormat& obtained, int& bufferBytes,
            std::string& error) override;
  void Play(bool running) override { Running = running; }
  void Close() override;
  void Shutdown() override { Close(); }
  void Mix(uint8_t* target, const uint8_t* source, int bytes, int volume) override;
  std::string DriverName() const override { return "memory"; }

 private:
  void DeviceThread(TFill fill, TAudioFormat format);

  std::shared_ptr<TMemoryAudioRecord> Record;
  std::thread Device;
  std::atomic<bool> Running{false};
  std::atomic<bool> Closing{false};
};

}  // namespace zephrion
