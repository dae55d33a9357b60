/*
 * Stands in for a sound device: a thread pulls buffers from the caller's fill function at the pace
 * the format implies and stores each one, stamped with its time, in a shared record. Open starts
 * that thread paused, Play lets it pull, and Close stops and joins it, which Open and the
 * destructor also rely on. The record has its own lock, so its queries can run while the thread
 * appends, and they work out onset times and frame counts from the stored buffers on each call.
 */
#include "play/MemoryAudioOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zephrion {
namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::vector<double> TMemoryAudioRecord::SoundOnsets(double level, double quiet) const {
  std::lock_guard<std::mutex> guard(Lock);
  std::vector<double> onsets;
  if (SampleRate <= 0 || Channels <= 0) return onsets;
  // The default level 0.25 gives 8191, so a sample has to reach 8192 in either direction to be
  // loud.
  const int threshold = static_cast<int>(level * 32767);
  // Far enough in the past that the first loud frame counts as an onset for any ordinary quiet
  // time.
  double lastLoud = -1e9;
  for (const TBuffer& buffer : Buffers) {
    const size_t frames = buffer.Samples.size() / Channels;
    for (size_t frame = 0; frame < frames; ++frame) {
      const int16_t* sample = buffer.Samples.data() + frame * Channels;
      bool loud = false;
      for (int channel = 0; channel < Channels; ++channel) loud = loud || std::abs(sample[channel]) > threshold;
      if (!loud) continue;
      // The frame's offset is added to the buffer's time: at 48000 Hz, frame 480 lies 0.01 s after
      // TakenAt.
      const double at = buffer.TakenAt + static_cast<double>(frame) / SampleRate;
      if (at - lastLoud >= quiet) onsets.push_back(at);
      // Moves on with each loud frame, not just with onsets, so the quiet time is measured from
      // the end of the last sound and the zero crossings inside a tone do not split it.
      lastLoud = at;
    }
  }
  return onsets;
}

int64_t TMemoryAudioRecord::SamplesTaken() const {
  std::lock_guard<std::mutex> guard(Lock);
  int64_t samples = 0;
  for (const TBuffer& buffer : Buffers) samples += static_cast<int64_t>(buffer.Samples.size());
  // Samples are stored interleaved, so dividing by the channels gives frames; before the first
  // Open there are no channels and the answer is 0.
  return Channels > 0 ? samples / Channels : 0;
}

TMemoryAudioOutput::~TMemoryAudioOutput() { Close(); }

bool TMemoryAudioOutput::Init(const std::string&, std::string&) { return true; }

bool TMemoryAudioOutput::Open(const TAudioFormat& wanted, TFill fill, TAudioFormat& obtained, int& bufferBytes,
                              std::string& error) {
  if (wanted.SampleRate <= 0 || wanted.Channels <= 0 || wanted.Samples <= 0) {
    error = "no such sound format";
    return false;
  }
  // The old thread must be joined before Device is assigned below: assigning over a joinable
  // std::thread ends the program.
  Close();
  obtained = wanted;
  // Two bytes per 16-bit sample: 1024 frames in stereo make 4096 bytes.
  bufferBytes = wanted.Samples * wanted.Channels * 2;
  {
    std::lock_guard<std::mutex> guard(Record->Lock);
    Record->SampleRate = wanted.SampleRate;
    Record->Channels = wanted.Channels;
  }
  // Close has just set this; if it stayed set, the new thread would leave its loop at once.
  Closing = false;
  Running = false;
  Device = std::thread([this, fill = std::move(fill), wanted] { DeviceThread(fill, wanted); });
  return true;
}

void TMemoryAudioOutput::DeviceThread(TFill fill, TAudioFormat format) {
  const double period = static_cast<double>(format.Samples) / format.SampleRate;
  std::vector<uint8_t> buffer(static_cast<size_t>(format.Samples) * format.Channels * 2);
  double next = SteadySeconds();
  while (!Closing) {
    if (!Running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // The schedule restarts from now while paused, so resuming does not ask for all the buffers
      // of the pause in one burst.
      next = SteadySeconds();
      continue;
    }
    // A buffer per buffer's duration, on a schedule of its own (a late turn does not move the next one).
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(next))));
    // Close may have come during the sleep, and then the callback is not asked again.
    if (Closing) break;
    const double takenAt = SteadySeconds();
    // Whatever the callback leaves unwritten is heard as silence, not as the previous buffer.
    std::fill(buffer.begin(), buffer.end(), 0);
    fill(buffer.data(), static_cast<int>(buffer.size()));
    TMemoryAudioRecord::TBuffer kept;
    kept.TakenAt = takenAt;
    kept.Samples.resize(buffer.size() / 2);
    std::memcpy(kept.Samples.data(), buffer.data(), buffer.size());
    {
      std::lock_guard<std::mutex> guard(Record->Lock);
      Record->Buffers.push_back(std::move(kept));
    }
    next += period;
  }
}

// Waits for a running fill or sleep to end, so it must not be called from the fill callback: a
// thread cannot join itself. A second call finds nothing to join.
void TMemoryAudioOutput::Close() {
  Closing = true;
  if (Device.joinable()) Device.join();
}

void TMemoryAudioOutput::Mix(uint8_t* target, const uint8_t* source, int bytes, int volume) {
  // As a device's mixer: the samples at the volume (128 = unchanged) added to what is there, clipped.
  for (int i = 0; i + 1 < bytes; i += 2) {
    int16_t into;
    int16_t from;
    std::memcpy(&into, target + i, 2);
    std::memcpy(&from, source + i, 2);
    // The sum is formed in int, so it cannot wrap before clipping: 30000 + 10000 * 64 / 128 is
    // 35000 and becomes 32767.
    const int mixed = std::clamp(into + from * volume / kMaxAudioVolume, -32768, 32767);
    const int16_t result = static_cast<int16_t>(mixed);
    std::memcpy(target + i, &result, 2);
  }
}

}  // namespace zephrion
