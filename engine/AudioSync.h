// Drift between the audio an output has been given and the input's clock: measured per chunk and
// corrected by dropping the chunk's first samples, by inserting silence before it, or by asking the
// resampler to stretch the output a little.
#pragma once

#include <cstdint>

namespace zephrion {

struct TAudioDriftInput {
  double SyncIpts = 0;     // input clock of the output's sync stream minus the start time, seconds
  int EncoderRate = 0;     // samples per second of the encoder
  int DecoderRate = 0;     // and of the decoder
  int64_t SyncOpts = 0;    // samples the output has encoded
  int FifoSamples = 0;     // samples waiting in the output's FIFO
  int ChunkSamples = 0;    // decoder samples of the chunk
  bool IsStart = true;     // no drop or silence has been applied to the input stream yet
  int SyncMethod = 0;      // AudioSyncMethod (not 0)
  double Threshold = 0.1;  // AudioDriftThreshold, seconds
};

enum TAudioDriftKind { adNone, adDrop, adSilence, adCompensate };

struct TAudioDrift {
  TAudioDriftKind Kind = adNone;
  double Delta = 0;  // encoder samples the input is ahead (< 0) or behind (> 0) of the output
  // adDrop: decoder samples taken off the chunk's start (all of them when the chunk is gone);
  // adSilence: decoder samples of silence put before the chunk; adCompensate: the resampler's samples of
  // compensation over EncoderRate samples.
  int Samples = 0;
};

TAudioDrift MeasureAudioDrift(const TAudioDriftInput& input);

}  // namespace zephrion
