// The read thread: opens the file, chooses and opens the streams, reads packets into the queues, performs
// seeks, and closes everything again when the playback ends.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <limits>

#include "media/DurationEstimate.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/FormatText.h"
#include "media/LibraryErrors.h"
#include "media/PreRoll.h"
#include "media/Processors.h"
#include "media/UnicodeIO.h"
#include "play/DecoderThreads.h"
#include "play/PlayerEngine.h"

namespace zephrion {
namespace {

// The longest the read thread waits without being woken.
constexpr int kReadFallbackMs = 100;
// How soon an input that had nothing to give is asked again.
constexpr int kRetryReadMs = 10;

// The subtitle stream the player's setting names (TCustomPlayer::SetSubtitleStream), -1: none.
int ChosenSubtitleStream(AVFormatContext& context, int setting) {
  if (setting == kBestSubtitleStream)
    return av::av_find_best_stream(&context, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  if (setting < 0 || setting >= static_cast<int>(context.nb_streams)) return -1;
  return context.streams[setting]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE ? setting : -1;
}

int InterruptCallback(void* opaque) { return static_cast<const TPlaybackState*>(opaque)->AbortRequest.load() ? 1 : 0; }

bool InputAtEnd(const AVFormatContext& context) { return context.pb != nullptr && context.pb->eof_reached != 0; }

// Room to read into: a queue is down to its refill level and all of them together are not over the limit.
bool QueuesNeedPackets(const TPlaybackState& is) {
  const int64_t queued = is.AudioQueue.Size() + is.VideoQueue.Size() + is.SubtitleQueue.Size();
  const bool needMore = (is.HasAudio && is.AudioQueue.Size() <= playconst::kMinAudioQueueBytes) ||
                        (is.HasVideo && is.VideoQueue.PacketCount() <= playconst::kMinPacketQueue) ||
                        (is.HasSubtitle && is.SubtitleQueue.PacketCount() <= playconst::kMinPacketQueue);
  return queued <= playconst::kMaxQueuedBytes && needMore;
}

bool QueuesEmpty(const TPlaybackState& is) {
  return is.AudioQueue.Size() == 0 && is.VideoQueue.Size() == 0 && is.SubtitleQueue.Size() == 0;
}

// What a consumer's taking a packet may give the read thread to do: read on, or, once the input has ended,
// note that everything was played out.
bool ReaderHasWork(const TPlaybackState& is) {
  const TEndState end = is.Ending();
  return end.InputEnded ? !end.Drained && QueuesEmpty(is) : QueuesNeedPackets(is);
}

}  // namespace

bool TPlayerEngine::StartDecoderThread(TPumpedThread& thread, const char* name, std::function<void()> body) {
  try {
    thread.Start([this, name, body = std::move(body)] {
      RunGuarded(name, [&] {
        ProbeThread(name);
        body();
      });
    });
    return true;
  } catch (const std::system_error&) {
    LogError("SDL_CreateThread() failed.");
    return false;
  }
}

bool TPlayerEngine::StreamComponentOpen(TPlaybackState& is, int streamIndex) {
  AVFormatContext* ic = is.FormatContext;
  if (streamIndex < 0 || streamIndex >= static_cast<int>(ic->nb_streams)) return false;
  AVStream* stream = ic->streams[streamIndex];
  const AVCodecParameters* parameters = stream->codecpar;
  const AVCodec* decoder = av::avcodec_find_decoder(parameters->codec_id);
  TCodecContextPtr codec(av::avcodec_alloc_context3(decoder));
  if (decoder == nullptr || codec == nullptr || av::avcodec_parameters_to_context(codec.get(), parameters) < 0) {
    LogError("avcodec_open() failed.");
    return false;
  }
  codec->pkt_timebase = stream->time_base;
  codec->debug = 0;
  codec->workaround_bugs = 1;
  codec->lowres = 0;
  codec->idct_algo = FF_IDCT_AUTO;
  codec->skip_frame = AVDISCARD_DEFAULT;
  codec->skip_idct = AVDISCARD_DEFAULT;
  codec->skip_loop_filter = AVDISCARD_DEFAULT;
  codec->err_recognition = AV_EF_CRCCHECK;
  codec->error_concealment = 3;
  // Pictures of 1080p and more need several codec threads to keep up; sound and subtitles need one.
  if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    const double framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    codec->thread_count = Settings.DecoderThreads > 0
                              ? Settings.DecoderThreads
                              : AutomaticDecoderThreads(parameters->width, parameters->height, framesPerSecond,
                                                        AvailableHardwareThreads());
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  } else {
    codec->thread_count = 1;
  }
  int opened;
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    opened = av::avcodec_open2(codec.get(), decoder, nullptr);
  }
  if (opened < 0) {
    LogError("avcodec_open() failed.");
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    codec.reset();
    return false;
  }
  const auto closeCodec = [&codec] {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    codec.reset();
  };
  switch (parameters->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      if (!AudioOpen(is, *codec)) {
        closeCodec();
        return false;
      }
      stream->discard = AVDISCARD_DEFAULT;
      is.AudioStreamIndex = streamIndex;
      is.AudioSt = stream;
      is.AudioDuration =
          stream->duration != AV_NOPTS_VALUE ? av::av_rescale_q(stream->duration, stream->time_base, {1, 1000000}) : -1;
      is.AudioBufSize = 0;
      is.AudioBufIndex = 0;
      is.AudioDiffAvgCoef = std::exp(std::log10(0.01) / playconst::kAudioDiffAvgCount);
      is.AudioDiffAvgCount = 0;
      is.AudioDiffThreshold = 2.0 * playconst::kDeviceSamples / codec->sample_rate;
      is.AudioCodec = std::move(codec);
      is.AudioQueue.Init();
      is.AudioQueue.PutFlush();
      is.HasAudio = true;
      // The device starts once the play thread has its surface: the sound does not run ahead of a window
      // that is still being made.
      return true;
    case AVMEDIA_TYPE_VIDEO: {
      stream->discard = AVDISCARD_DEFAULT;
      is.VideoStreamIndex = streamIndex;
      is.VideoSt = stream;
      const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
      is.FrameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
      is.VideoWidth = codec->width;
      is.VideoHeight = codec->height;
      is.VideoSampleAspect = StreamSampleAspect(*stream);
      is.VideoCodec = std::move(codec);
      is.VideoQueue.Init();
      is.VideoQueue.PutFlush();
      is.HasVideo = true;
      if (!StartDecoderThread(is.VideoThread, "video", [this, &is] { VideoThreadBody(&is); })) {
        StreamComponentClose(is, streamIndex);
        return false;
      }
      return true;
    }
    case AVMEDIA_TYPE_SUBTITLE:
      stream->discard = AVDISCARD_DEFAULT;
      is.SubtitleStreamIndex = streamIndex;
      is.SubtitleSt = stream;
      is.SubtitleCodec = std::move(codec);
      is.SubtitleQueue.Init();
      is.SubtitleQueue.PutFlush();
      is.HasSubtitle = true;
      if (!StartDecoderThread(is.SubtitleThread, "subtitle", [this, &is] { SubtitleThreadBody(&is); })) {
        StreamComponentClose(is, streamIndex);
        return false;
      }
      return true;
    default:
      closeCodec();
      return false;
  }
}

void TPlayerEngine::StreamComponentClose(TPlaybackState& is, int streamIndex) {
  if (streamIndex < 0) return;
  TCodecContextPtr* codec = nullptr;
  if (streamIndex == is.AudioStreamIndex) {
    is.AudioQueue.Abort();
    Audio->Close();
    is.AudioQueue.Flush();
    is.SampleConverter.reset();
    is.AudioDuration = -1;
    is.HasAudio = false;
    is.AudioStreamIndex = -1;
    codec = &is.AudioCodec;
  } else if (streamIndex == is.VideoStreamIndex) {
    is.VideoQueue.Abort();
    {
      std::lock_guard<std::mutex> guard(is.PictQMutex);
      is.PictQCond.notify_all();
    }
    is.WakeForRequest();
    is.VideoThread.Join();
    is.VideoQueue.Flush();
    is.HasVideo = false;
    is.VideoStreamIndex = -1;
    codec = &is.VideoCodec;
  } else if (streamIndex == is.SubtitleStreamIndex) {
    is.SubtitleQueue.Abort();
    {
      std::lock_guard<std::mutex> guard(is.SubPQMutex);
      is.SubtitleStreamChanged = true;
      is.SubPQCond.notify_all();
    }
    is.WakeForRequest();
    is.SubtitleThread.Join();
    is.SubtitleQueue.Flush();
    is.HasSubtitle = false;
    is.SubtitleStreamIndex = -1;
    codec = &is.SubtitleCodec;
  } else {
    return;
  }
  is.FormatContext->streams[streamIndex]->discard = AVDISCARD_ALL;
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  codec->reset();
}

void TPlayerEngine::ReadPackets(TPlaybackState& is) {
  const std::string& name = is.FileName;
  bool endOfFile = false;
  AVFormatContext* ic = is.FormatContext;
  TPacketPtr packet(av::av_packet_alloc());
  while (!is.AbortRequest && packet != nullptr) {
    // Whatever is asked for or happens from here on sets the event again.
    is.ReadWake.Reset();
    if (is.Paused != is.LastPaused) {
      is.LastPaused = is.Paused;
      if (is.Paused) {
        is.ReadPauseResult = av::av_read_pause(ic);
      } else {
        av::av_read_play(ic);
      }
    }
    TSeekState seek;
    {
      std::lock_guard<std::mutex> guard(is.RequestLock);
      if (is.Seek.Requested) {
        // Before the demuxer moves: the first picture after the flush ends the seek (and releases a caller
        // waiting for it), none before it.
        is.Seek.FlushSeen = false;
        is.Seek.UnderWay = true;
        if (is.HasVideo) FrameReady.Reset();
        seek = is.Seek;
      }
    }
    if (seek.Requested) {
      const int64_t target = seek.Target;
      const int flags = seek.Flags & ~sfKeyFrame;
      // An exact seek starts at the key picture at or before the target and decodes on to it.
      const bool exact = (seek.Flags & (sfKeyFrame | AVSEEK_FLAG_BYTE)) == 0;
      const int64_t minimum = seek.Relative > 0 ? target - seek.Relative + 2 : INT64_MIN;
      int64_t maximum = seek.Relative < 0 ? target - seek.Relative - 2 : INT64_MAX;
      if (exact) maximum = std::min(maximum, target);
      int result = av::avformat_seek_file(ic, -1, minimum, target, maximum, flags);
      if (result < 0) result = av::av_seek_frame(ic, -1, target, flags | (exact ? AVSEEK_FLAG_BACKWARD : 0));
      if (result < 0) result = av::av_seek_frame(ic, -1, target, flags);
      if (result < 0) result = av::av_seek_frame(ic, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
      const double dropUntil =
          exact && result >= 0 ? static_cast<double>(target) / AV_TIME_BASE : std::numeric_limits<double>::quiet_NaN();
      if (result < 0) {
        LogError(FormatText("%s: error while seeking", name.c_str()));
        // No flush comes: the next picture ends the seek.
        std::lock_guard<std::mutex> guard(is.RequestLock);
        is.Seek.FlushSeen = true;
        if (is.HasVideo) FrameReady.Set();
      } else {
        is.AudioPreRollAfterFlush = 0;
        is.VideoPreRollAfterFlush = 0;
        if (is.HasAudio) {
          is.AudioSeekTarget = dropUntil;
          is.AudioQueue.Flush();
          is.AudioQueue.PutFlush();
        }
        if (is.HasSubtitle) {
          is.SubtitleQueue.Flush();
          is.SubtitleQueue.PutFlush();
        }
        if (is.HasVideo) {
          is.ChangeEnd([](TEndState& end) { end.VideoEnded = false; });
          is.VideoSeekTarget = dropUntil;
          if ((seek.Flags & AVSEEK_FLAG_BYTE) == 0) is.VideoClockAfterFlush = static_cast<double>(target) / 1000000.0;
          is.VideoQueue.Flush();
          is.VideoQueue.PutFlush();
        }
      }
      is.EofReported = false;
      is.ChangeEnd([](TEndState& end) {
        end.InputEnded = false;
        end.Drained = false;
        end.Notified = false;
      });
      {
        std::lock_guard<std::mutex> guard(is.RequestLock);
        is.Seek.Requested = false;
        SeekDone.Set();
        if (!is.HasVideo) Status.Seeking = false;
      }
      // The refresh thread drops what is queued from before the seek.
      is.RefreshWake.Set();
      endOfFile = false;
    }
    // Until a queue falls to its refill level (or a request comes) there is nothing to do; the time-out
    // is only a fallback.
    const TEndState end = is.Ending();
    if (!end.InputEnded && !QueuesNeedPackets(is)) {
      is.ReadWake.WaitFor(kReadFallbackMs);
      continue;
    }
    if (endOfFile || InputAtEnd(*ic)) {
      if (!end.InputEnded) {
        if (is.HasVideo) is.VideoQueue.PutEnd(is.VideoStreamIndex);
        is.ChangeEnd([](TEndState& changed) { changed.InputEnded = true; });
      }
      // A caller waiting for a picture is released once no picture can come any more.
      if (is.HasVideo && end.VideoEnded) FrameReady.Set();
      if (!end.Drained && QueuesEmpty(is)) {
        is.ChangeEnd([](TEndState& changed) { changed.Drained = true; });
        // A further end packet lets the video thread report the end if the last picture is already shown.
        if (is.HasVideo) is.VideoQueue.PutEnd(is.VideoStreamIndex);
      }
      is.ReadWake.WaitFor(kReadFallbackMs);
      continue;
    }
    is.Reading = true;
    const int result = av::av_read_frame(ic, packet.get());
    is.Reading = false;
    if (is.AbortRequest) break;
    if (result == AVERROR(EAGAIN)) {
      // The input has nothing yet: it is asked again shortly, or at once for a request.
      is.ReadWake.WaitFor(kRetryReadMs);
      continue;
    }
    if (result < 0) {
      if (!is.EofReported && !is.IsImageSequence) {
        is.EofReported = true;
        if (result == AVERROR_EOF) {
          Log(llInfo, FormatText("reach end of file: %s", name.c_str()));
        } else {
          LogError(FormatText("error #%d while reading file: %s", result, name.c_str()));
        }
      }
      // Whatever the failure, the file ends there: what was read is played out and the end reported.
      endOfFile = true;
      continue;
    }
    if (packet->stream_index == is.AudioStreamIndex && is.HasAudio) {
      is.AudioQueue.Put(*packet);
    } else if (packet->stream_index == is.VideoStreamIndex && is.HasVideo) {
      is.VideoQueue.Put(*packet);
    } else if (packet->stream_index == is.SubtitleStreamIndex && is.HasSubtitle) {
      is.SubtitleQueue.Put(*packet);
    }
    av::av_packet_unref(packet.get());
  }
}

void TPlayerEngine::ReadThreadBody(TPlaybackState* state) {
  TPlaybackState& is = *state;
  const std::string name = is.FileName;
  bool opened = false;
  // The consumers wake the read thread when they leave it something to do (set before any consumer runs).
  for (TPacketQueue* queue : {&is.AudioQueue, &is.VideoQueue, &is.SubtitleQueue}) {
    queue->SetTakenHandler([&is] {
      if (ReaderHasWork(is)) is.ReadWake.Set();
    });
  }
  const bool guarded = RunGuarded("read", [&] {
    AVFormatContext* ic = av::avformat_alloc_context();
    if (ic == nullptr) {
      OpenError = "av_mallocz() failed.";
      return;
    }
    ic->interrupt_callback.callback = InterruptCallback;
    ic->interrupt_callback.opaque = &is;
    TDictionaryPtr options;
    if (Settings.FrameWidth > 0 && Settings.FrameHeight > 0) {
      AVDictionary* raw = nullptr;
      av::av_dict_set(&raw, "video_size",
                      (std::to_string(Settings.FrameWidth) + "x" + std::to_string(Settings.FrameHeight)).c_str(), 0);
      av::av_dict_set(&raw, "framerate", "25", 0);
      options.reset(raw);
    }
    AVDictionary* raw = options.release();
    const int result = OpenInputFormat(&ic, name, nullptr, &raw);
    options.reset(raw);
    if (result < 0) {
      OpenError = LibraryErrorText(name, result);
      LogError(OpenError);
      return;
    }
    is.OwnedContext.reset(ic);
    is.FormatContext = ic;
    int found;
    {
      std::lock_guard<std::recursive_mutex> lock(CodecLock());
      found = av::avformat_find_stream_info(ic, nullptr);
    }
    if (found < 0) {
      OpenError = FormatText("%s: could not find codec parameters", name.c_str());
      LogError(OpenError);
      return;
    }
    if (ic->pb != nullptr) ic->pb->eof_reached = 0;
    // The position bar and the end go by the file's real length.
    CorrectImplausibleDuration(*ic);
    const std::string format = ic->iformat != nullptr ? ic->iformat->name : "";
    is.IsImageSequence = format == "image2";
    is.IsCapture = format == "vfwcap" || format == "vfwcapture";
    is.StartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    is.FileDuration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;
    is.VideoClockAfterFlush = static_cast<double>(is.StartTime) / 1000000.0;

    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    const auto best = [ic](AVMediaType type) { return av::av_find_best_stream(ic, type, -1, -1, nullptr, 0); };
    const int videoCandidate = Settings.DisableVideo ? -1 : best(AVMEDIA_TYPE_VIDEO);
    const int audioCandidate = Settings.DisableAudio ? -1 : best(AVMEDIA_TYPE_AUDIO);
    const int subtitleCandidate = Settings.DisableVideo ? -1 : ChosenSubtitleStream(*ic, Settings.SubtitleStream);
    // The pre-roll is decoded but neither shown nor heard: the first picture is the first timed one, at
    // the sound's start, as in a conversion.
    const std::vector<int64_t> preRoll = CountPreRollPackets(name, ic);
    if (audioCandidate >= 0) is.AudioPreRollAfterFlush = preRoll[audioCandidate];
    if (videoCandidate >= 0) is.VideoPreRollAfterFlush = preRoll[videoCandidate];
    if (audioCandidate >= 0) StreamComponentOpen(is, audioCandidate);
    if (videoCandidate >= 0) StreamComponentOpen(is, videoCandidate);
    if (!is.HasVideo && !Settings.DisableDisplay) is.ShowAudio = 2;
    if (subtitleCandidate >= 0) StreamComponentOpen(is, subtitleCandidate);
    if (!is.HasAudio && !is.HasVideo) {
      OpenError = FormatText("%s: could not open codecs, no stream to play.", name.c_str());
      LogError(OpenError);
      return;
    }
    opened = true;
  });
  if (!guarded) {
    opened = false;
    if (OpenError.empty()) OpenError = FormatText("%s: the file could not be opened", name.c_str());
  }

  if (opened) {
    is.OpenStatus = 1;
    is.OpenDecided.Set();
    RunGuarded("read", [&] {
      ProbeThread("read");
      ReadPackets(is);
    });
    // The playback ends with the abort (a failure above asked for it); only then is everything closed.
    while (!is.AbortRequest) {
      is.ReadWake.Reset();
      if (!is.AbortRequest) is.ReadWake.Wait();
    }
  }

  // Closing, also after a failed open.
  if (is.OpenStatus != 1) is.OpenStatus = -1;
  RunGuarded("read", [&] {
    if (is.FormatContext != nullptr) {
      StreamComponentClose(is, is.AudioStreamIndex);
      StreamComponentClose(is, is.VideoStreamIndex);
      StreamComponentClose(is, is.SubtitleStreamIndex);
    }
    if (opened) Player.Decoder().SetFormatContext(nullptr);
    is.OwnedContext.reset();
    is.FormatContext = nullptr;
  });
  if (!opened) PlayEvents.Push({peQuit});
  if (is.OpenStatus == -1) {
    is.OpenStatus = -2;
    is.OpenDecided.Set();
  }
}

}  // namespace zephrion
