// Audio drift decisions at the thresholds that matter.
#include <gtest/gtest.h>

#include "engine/AudioSync.h"

namespace zephrion::test {
namespace {

TEST(AudioSyncTest, DriftDecisions) {
  struct TCase {
    const char* Name;
    TAudioDriftInput Input;
    TAudioDriftKind Kind;
    int Samples;
  };
  // 44100 Hz in and out unless said otherwise; the clock is what decides.
  const auto at = [](double seconds, int64_t opts, bool start, int method, int chunk = 1152) {
    // Sets a clock of seconds times 44100 samples against opts samples already counted: 1.0 s
    // against 44100 - 51 leaves the output 51 samples short.
    TAudioDriftInput input;
    input.SyncIpts = seconds;
    input.EncoderRate = 44100;
    input.DecoderRate = 44100;
    input.SyncOpts = opts;
    input.IsStart = start;
    input.SyncMethod = method;
    input.ChunkSamples = chunk;
    return input;
  };
  // 0.5 s is 11025 samples at the encoder's 22050 Hz, but the row expects 22050, the same half
  // second at the decoder's 44100 Hz.
  TAudioDriftInput resampled = at(0.5, 0, true, 1);
  resampled.EncoderRate = 22050;
  // 41895 samples counted plus 2205 in the FIFO make 44100, exactly 1.0 s, so no drift is left;
  // the same input without the FIFO is compensated by 100.
  TAudioDriftInput fifo = at(1.0, 44100 - 2205, false, 100);
  fifo.FifoSamples = 2205;
  // A short output gives silence or a positive compensation, a long one a drop or a negative
  // compensation. A drop is held to the chunk: 8820 samples too many drop 1152, while 100 too many
  // drop whole.
  const TCase cases[] = {
      {"stream starting at 0.5 s gets half a second of silence", at(0.5, 0, true, 1), adSilence, 22050},
      {"the silence is counted in decoder samples", resampled, adSilence, 22050},
      {"exactly 50 samples does nothing", at(1.0, 44100 - 50, true, 1), adNone, 0},
      {"51 samples at the start is padded", at(1.0, 44100 - 51, true, 1), adSilence, 51},
      {"0.05 s later on with method 1 does nothing", at(1.0, 44100 - 2205, false, 1), adNone, 0},
      {"0.05 s with method 100 compensates by at most 100", at(1.0, 44100 - 2205, false, 100), adCompensate, 100},
      {"a small drift is compensated as it is", at(1.0, 44100 - 80, false, 100), adCompensate, 80},
      {"an input ahead is compensated the other way", at(1.0, 44100 + 70, false, 100), adCompensate, -70},
      {"samples in the FIFO count as encoded", fifo, adNone, 0},
      {"beyond the threshold later on the input is dropped", at(1.0, 44100 + 8820, false, 1), adDrop, 1152},
      {"a partial drop", at(1.0, 44100 + 100, true, 1), adDrop, 100},
      {"beyond the threshold the output is padded", at(1.0, 44100 - 8820, false, 100), adSilence, 8820},
  };
  for (const TCase& c : cases) {
    const TAudioDrift drift = MeasureAudioDrift(c.Input);
    EXPECT_EQ(drift.Kind, c.Kind) << c.Name;
    EXPECT_EQ(drift.Samples, c.Samples) << c.Name;
  }
}

}  // namespace
}  // namespace zephrion::test
