// The audio path: the device, decoding and conversion to signed 16-bit interleaved samples, the audio
// clock, sample-count correction against another master clock, volume, mute, the visualisation ring and
// the audio hook. Everything but AudioOpen runs on the audio device's thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "media/AudioFrameFormat.h"
#include "media/FFLog.h"
#include "media/FormatText.h"
#include "play/PlayerEngine.h"

namespace zephrion {

// Asks for the codec's rate with one or two channels: a 5.1 track asks for 2 and is mixed down by
// the converter in AudioDecodeFrame. False means there is no usable sound output.
bool TPlayerEngine::AudioOpen(TPlaybackState& is, AVCodecContext& codec) {
  const int codecChannels = codec.ch_layout.nb_channels;
  TAudioFormat wanted;
  wanted.SampleRate = codec.sample_rate;
  wanted.Channels = codecChannels == 1 || codecChannels == 2 ? codecChannels : 2;
  wanted.Samples = playconst::kDeviceSamples;
  if (!AudioReady || wanted.SampleRate <= 0 || codecChannels <= 0) {
    if (!AudioReady) LogError("SDL_OpenAudio() failed: no audio device");
    return false;
  }
  TAudioFormat obtained;
  int bufferBytes = 0;
  std::string error;
  TPlaybackState* state = &is;
  if (!Audio->Open(
          wanted, [this, state](uint8_t* stream, int length) { AudioCallback(*state, stream, length); }, obtained,
          bufferBytes, error)) {
    LogError("SDL_OpenAudio() failed: " + error);
    return false;
  }
  is.AudioHwBufSize = bufferBytes;
  // The format the device really gave, not the wanted one, is what the converter produces and the
  // clock arithmetic counts in.
  is.AudioSampleRate = obtained.SampleRate;
  is.AudioChannels = obtained.Channels;
  is.AudioBuffer1.assign(playconst::kAudioBufferBytes, 0);
  is.AudioBuffer2.assign(playconst::kAudioBufferBytes, 0);
  is.AudioBuf = is.AudioBuffer1.data();
  {
    std::lock_guard<std::mutex> guard(is.SampleLock);
    is.SampleArray.assign(playconst::kSampleArraySize, 0);
  }
  is.AudioFrame.reset(av::av_frame_alloc());
  // Forgetting the last input format makes AudioDecodeFrame build a converter for this stream
  // instead of going on with an earlier one.
  is.ConverterInput = {};
  return is.AudioFrame != nullptr;
}

// Puts one converted piece into AudioBuf and returns its size in bytes, with pts the time of its
// first sample; -1 asks FillAudio for silence. Each round first takes what the decoder has ready
// and fetches a packet only when it has nothing.
int TPlayerEngine::AudioDecodeFrame(TPlaybackState& is, double& pts) {
  AVCodecContext* codec = is.AudioCodec.get();
  AVFrame* frame = is.AudioFrame.get();
  const int channels = is.AudioChannels;
  for (;;) {
    if (is.Paused || is.AudioQueue.Aborted()) return -1;
    // After a seek the sound waits (in silence) for the picture at the target.
    if (is.HasVideo && is.Seeking() && !is.Ending().VideoEnded) return -1;
    const int received = av::avcodec_receive_frame(codec, frame);
    if (received == 0 && !is.AudioPreRoll.Keep(frame)) {
      av::av_frame_unref(frame);
      continue;
    }
    if (received == 0) {
      // One converter does format, rate and channel layout; it is made again when any of them changes.
      const TAudioFrameFormat input = AudioFrameFormat(*frame);
      if (input != is.ConverterInput) {
        is.SampleConverter.reset();
        AVChannelLayout inputLayout = ResamplerChannelLayout(frame->ch_layout);
        AVChannelLayout output{};
        av::av_channel_layout_default(&output, channels);
        SwrContext* converter = nullptr;
        const bool made =
            av::swr_alloc_set_opts2(&converter, &output, AV_SAMPLE_FMT_S16, is.AudioSampleRate, &inputLayout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) >= 0;
        is.SampleConverter.reset(converter);
        // swr_alloc_set_opts2 copies both layouts, so they can be released before the converter is
        // initialised, on success and on failure alike.
        av::av_channel_layout_uninit(&inputLayout);
        av::av_channel_layout_uninit(&output);
        if (!made || av::swr_init(converter) < 0) {
          // Clearing the remembered format as well makes the next frame try again rather than use
          // a missing converter.
          is.SampleConverter.reset();
          is.ConverterInput = {};
          const char* from = av::av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
          LogError(FormatText("Cannot convert %s sample format to %s sample format", from != nullptr ? from : "none",
                              av::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
          av::av_frame_unref(frame);
          continue;
        }
        is.ConverterInput = input;
      }
      uint8_t* output = is.AudioBuffer2.data();
      // Room is left for the 10 % a correction may add.
      const int capacity = playconst::kAudioBufferBytes * 9 / 10 / (2 * channels);
      // Capacity and result count samples per channel, not bytes. What does not fit stays buffered
      // in the converter and comes out with a later call.
      const int samples = av::swr_convert(is.SampleConverter.get(), &output, capacity,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      const int64_t framePts = frame->pts;
      av::av_frame_unref(frame);
      if (samples < 0) {
        LogError("av_audio_convert() failed");
        continue;
      }
      if (samples == 0) continue;
      // A frame with a time sets the clock to its start; one without goes on from the end of the
      // piece before it.
      if (framePts != AV_NOPTS_VALUE) is.AudioClock = av_q2d(is.AudioSt->time_base) * static_cast<double>(framePts);
      is.AudioBuf = is.AudioBuffer2.data();
      const int kept = DropSoundBeforeSeekTarget(is, samples, framePts != AV_NOPTS_VALUE);
      if (kept == 0) continue;
      const int size = kept * 2 * channels;
      // The caller gets the start of the piece, while AudioClock moves on to its end. 1024 stereo
      // samples at 48000 Hz are 4096 bytes and add 4096 / (2 * 48000 * 2) = 0.0213 seconds.
      pts = is.AudioClock;
      is.AudioClock = is.AudioClock + static_cast<double>(size) / (channels * is.AudioSampleRate * 2.0);
      return size;
    }
    // A decoder that has reported its end refuses further packets until it is flushed; without
    // this, sound queued after a seek back from the end would not decode.
    if (received == AVERROR_EOF) av::avcodec_flush_buffers(codec);
    // The device never waits for the read thread: an empty queue plays silence.
    TPacketPtr packet;
    if (is.AudioQueue.Get(packet, false) <= 0) return -1;
    if (IsFlushPacket(*packet)) {
      av::avcodec_flush_buffers(codec);
      is.AudioPreRoll.Start(is.AudioPreRollAfterFlush);
      // The exchange takes the seek target exactly once; NaN stands for no target, which 0 could
      // not, being a valid time.
      is.AudioDropUntil = is.AudioSeekTarget.exchange(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    is.AudioPreRoll.MarkPacket(packet.get());
    if (av::avcodec_send_packet(codec, packet.get()) < 0) Log(llInfo, "avcodec_decode_audio2() failed");
  }
}

// Cuts the samples before the seek target off the front of AudioBuf and returns how many are left
// per channel. AudioClock must hold the time of the first sample on entry and holds that of the
// first kept one afterwards.
int TPlayerEngine::DropSoundBeforeSeekTarget(TPlaybackState& is, int samples, bool timed) {
  if (std::isnan(is.AudioDropUntil)) return samples;
  // Sound without a time cannot be placed: the seek ends at it.
  const double late = timed ? is.AudioDropUntil - is.AudioClock : 0;
  // With the target at 10 s, the clock at 9.984375 s and 48000 Hz, 750 of 1024 samples go and 274
  // stay. Sound already past the target gives a negative value, which the clamp turns into 0.
  const int drop = static_cast<int>(std::clamp<double>(std::floor(late * is.AudioSampleRate), 0, samples));
  // The whole piece lies before the target, which therefore stays set for the next piece.
  if (drop == samples) {
    is.AudioClock = is.AudioClock + static_cast<double>(samples) / is.AudioSampleRate;
    return 0;
  }
  is.AudioDropUntil = std::numeric_limits<double>::quiet_NaN();
  if (drop > 0) {
    const size_t frameBytes = 2 * static_cast<size_t>(is.AudioChannels);
    // The kept part moves to the front of the same buffer; the two ranges may overlap, which
    // memcpy does not allow.
    std::memmove(is.AudioBuf, is.AudioBuf + drop * frameBytes, (samples - drop) * frameBytes);
    is.AudioClock = is.AudioClock + static_cast<double>(drop) / is.AudioSampleRate;
  }
  return samples - drop;
}

// Makes the piece longer or shorter so that the sound drifts back to the master clock, and returns
// the new size in bytes. Lengthening writes behind the samples, so the buffer needs the room
// AudioDecodeFrame leaves. Nothing changes while the sound itself is the master.
int TPlayerEngine::SynchronizeAudio(TPlaybackState& is, uint8_t* samples, int size, double /*pts*/) {
  if (!((is.SyncType == stVideoMaster && is.HasVideo) || is.SyncType == stExternalClock)) return size;
  const int n = 2 * is.AudioChannels;
  const double diff = GetAudioClock(is) - GetMasterClock(is);
  if (diff >= playconst::kNoSyncThreshold) {
    is.AudioDiffAvgCount = 0;
    is.AudioDiffCum = 0;
    return size;
  }
  // A decaying sum in which older differences count less and less. Multiplied by (1 - coefficient)
  // it becomes an average: with a coefficient of 0.5, a steady difference d sums up to 2d and
  // averages to d.
  is.AudioDiffCum = diff + is.AudioDiffAvgCoef * is.AudioDiffCum;
  // The first differences are only collected, as an average over too few would react to jitter.
  if (is.AudioDiffAvgCount < playconst::kAudioDiffAvgCount) {
    ++is.AudioDiffAvgCount;
    return size;
  }
  const double average = is.AudioDiffCum * (1.0 - is.AudioDiffAvgCoef);
  if (std::fabs(average) < is.AudioDiffThreshold) return size;
  // Sound that is ahead gets a longer piece, which takes longer to play. At 48000 Hz stereo, 0.01
  // s ahead adds 480 sample frames, or 1920 bytes.
  int wanted = size + static_cast<int>(std::nearbyint(diff * is.AudioSampleRate)) * n;
  // Dividing by n first keeps both limits on whole sample frames, so the channels cannot swap. For
  // 4096 stereo bytes and 10 percent they are 3684 and 4504.
  const int minimum = ((size / n) * (100 - playconst::kSampleCorrectionPercent) / 100) * n;
  const int maximum = ((size / n) * (100 + playconst::kSampleCorrectionPercent) / 100) * n;
  wanted = std::clamp(wanted, minimum, maximum);
  if (wanted > size) {
    // The added room is filled with the last sample frame again.
    const uint8_t* last = samples + size - n;
    for (uint8_t* to = samples + size; to < samples + wanted; to += n) std::memcpy(to, last, n);
  }
  return wanted;
}

// Copies 16-bit values, channels interleaved, into the ring that DrawAudioVisualisation reads,
// splitting them at its end: with 10 places left, 25 values go 10 to the end and 15 to the start.
void TPlayerEngine::UpdateSampleDisplay(TPlaybackState& is, const uint8_t* samples, int size) {
  const int16_t* from = reinterpret_cast<const int16_t*>(samples);
  int count = size / 2;
  std::lock_guard<std::mutex> guard(is.SampleLock);
  int index = is.SampleArrayIndex;
  while (count > 0) {
    const int piece = std::min(playconst::kSampleArraySize - index, count);
    std::memcpy(is.SampleArray.data() + index, from, static_cast<size_t>(piece) * 2);
    from += piece;
    index += piece;
    if (index >= playconst::kSampleArraySize) index = 0;
    count -= piece;
  }
  // The index stays at the next place to write, from which the reader counts back to the sound now
  // playing.
  is.SampleArrayIndex = index;
}

void TPlayerEngine::AudioCallback(TPlaybackState& is, uint8_t* stream, int length) {
  // The device thread is the library's: nothing may be thrown back into it. After a failure the device
  // plays silence until the playback has ended.
  const bool filled = !PlaybackFailed && RunGuarded("audio", [&] { FillAudio(is, stream, length); });
  // Clears the whole stream, including anything FillAudio had put there before it failed.
  if (!filled) std::memset(stream, 0, static_cast<size_t>(length));
}

// Hands out AudioBuf across calls: AudioBufIndex remembers how far a piece is used, so one piece
// may serve several callbacks and one callback may need several pieces.
void TPlayerEngine::FillAudio(TPlaybackState& is, uint8_t* stream, int length) {
  // The visualisation subtracts the time since this moment to estimate what is being heard.
  AudioCallbackTime = PlayerNowMicros();
  while (length > 0) {
    if (is.AudioBufIndex >= is.AudioBufSize) {
      double pts = 0;
      const int size = AudioDecodeFrame(is, pts);
      if (is.AudioQueue.Aborted()) return;
      is.AudioBufSilent = size < 0;
      // Silence comes in short pieces from the other buffer, so decoding is tried again soon, and
      // AudioClock stands still meanwhile.
      if (size < 0) {
        is.AudioBuf = is.AudioBuffer1.data();
        std::memset(is.AudioBuf, 0, playconst::kSilenceBytes);
        is.AudioBufSize = playconst::kSilenceBytes;
      } else {
        // The hook comes before the display copy and the correction, so it gets the decoded size,
        // with the time in microseconds from the start of the file.
        if (Settings.AudioHook) {
          TPlayerAudioHookEvent hook = Handlers.Get(&TPlayerEventHandlers::OnAudioHook);
          if (hook && Current.load() != nullptr) {
            hook(&Player, std::llround(pts * 1000000.0) - is.StartTime, is.AudioBuf, size, is.AudioSampleRate,
                 is.AudioChannels);
          }
        }
        if (is.ShowAudio != 0) UpdateSampleDisplay(is, is.AudioBuf, size);
        is.AudioBufSize = SynchronizeAudio(is, is.AudioBuf, size, pts);
      }
      is.AudioBufIndex = 0;
    }
    const int piece = std::min(is.AudioBufSize - is.AudioBufIndex, length);
    if (Live.Mute) {
      std::memset(stream, 0, static_cast<size_t>(piece));
    } else {
      Audio->Mix(stream, is.AudioBuf + is.AudioBufIndex, piece, Live.AudioVolume);
    }
    length -= piece;
    stream += piece;
    is.AudioBufIndex = is.AudioBufIndex + piece;
  }
  // Published only once the stream is full, when AudioBufIndex shows how much decoded sound is
  // still waiting.
  PublishAudioClock(is);
}

}  // namespace zephrion
