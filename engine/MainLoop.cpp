// The packet loop of a run: which input to read next, timestamp offsets, scales and discontinuities, the
// recording time, decode errors, limits, the join switch between inputs, and the end of the run.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/Transcoder.h"
#include "media/DisplayText.h"
#include "media/FFLog.h"
#include "media/LibraryErrors.h"
#include "media/LibraryLookups.h"

namespace zephrion {

int ChooseInputFile(std::span<const TInputChoiceRow> rows, bool inputSync) {
  int file = -1;
  double inputMin = 1e100;
  double outputMin = 1e100;
  for (const TInputChoiceRow& row : rows) {
    if (!row.Skip) {
      if (!row.InputEnded) {
        const double inputPts = static_cast<double>(row.InputPts);
        if (inputPts < inputMin) {
          inputMin = inputPts;
          if (inputSync) file = row.InputFile;
        }
        if (row.OutputPosition < outputMin) {
          outputMin = row.OutputPosition;
          if (!inputSync) file = row.InputFile;
        }
      }
      if (row.LimitReached) return -1;
    }
  }
  return file;
}

namespace {

// How far a timestamp may jump when the input's duration is unknown (us): an hour.
constexpr int64_t kUnknownLengthJump = 3600LL * AV_TIME_BASE;

}  // namespace

int64_t WallClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TTranscoder::Execute() {
  SetUp();
  Loop();
  EndOfRun();
}

int TTranscoder::FrameLimit(AVMediaType kind) const {
  switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
      return State.MaxFrames[flVideo];
    case AVMEDIA_TYPE_AUDIO:
      return State.MaxFrames[flAudio];
    case AVMEDIA_TYPE_DATA:
      return State.MaxFrames[flData];
    case AVMEDIA_TYPE_SUBTITLE:
      return State.MaxFrames[flSubtitle];
    default:
      return INT_MAX;
  }
}

int TTranscoder::ChooseInput(int joinIndex) {
  if (Engine.JoinMode) {
    const int end = std::min<int>((joinIndex + 1) * GroupSize, static_cast<int>(OutputStreams.size()));
    for (int k = joinIndex * GroupSize; k < end; ++k)
      if (OutputStreams[k].FrameNumber >= FrameLimit(OutputStreams[k].Kind())) return -1;
    return joinIndex;
  }
  std::vector<TInputChoiceRow>& rows = ChoiceRows;
  rows.clear();
  for (const TOutputStreamRec& o : OutputStreams) {
    const TInputStreamRec& ist = InputStreams[o.SourceIndex];
    TInputChoiceRow& row = rows.emplace_back();
    row.InputFile = ist.FileIndex;
    row.Skip = ist.IsPastRecordingTime || NoPacket[ist.FileIndex];
    row.InputEnded = InputFileRecs[ist.FileIndex].EofReached;
    row.OutputPosition = o.Position->Seconds;
    row.InputPts = ist.Pts;
    row.LimitReached = o.FrameNumber >= FrameLimit(o.Kind());
  }
  return ChooseInputFile(rows, State.InputSync);
}

void TTranscoder::Loop() {
  Counters.TimerStart = WallClockUs();
  LastReportTime = Counters.TimerStart;
  SetUpTsOffset = Engine.InputTsOffset;
  NoPacket.fill(false);
  NoPacketCount = 0;
  int joinIndex = 0;
  while (!Run.Stopping) {
    Run.PauseGate.Pass();
    if (Run.Stopping) break;
    const int file = ChooseInput(joinIndex);
    if (file < 0) {
      if (Engine.JoinMode || NoPacketCount == 0) break;
      NoPacket.fill(false);
      NoPacketCount = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (State.FileSizeLimit != 0) {
      AVIOContext* io = Engine.OutputFile(0).Context->pb;
      if (io != nullptr && av::avio_seek(io, 0, SEEK_CUR) > State.FileSizeLimit) break;
    }
    bool joinSwitch = false;
    if (!ReadAndRoute(file, joinSwitch)) {
      if (!joinSwitch) break;
      JoinSwitch(joinIndex);
      if (joinIndex >= Engine.InputFileCount() - 1) break;
      ++joinIndex;
    }
  }
}

// Reads one packet of File and hands it on. False when the loop must end (or switch inputs in join mode,
// with JoinSwitch set).
bool TTranscoder::ReadAndRoute(int file, bool& joinSwitch) {
  AVFormatContext* context = Engine.InputFile(file).Context.get();
  AVPacket* packet = ReadPacket.get();
  const int result = av::av_read_frame(context, packet);
  if (result == AVERROR(EAGAIN)) {
    NoPacket[file] = true;
    ++NoPacketCount;
    return true;
  }
  if (result < 0) {
    InputFileRecs[file].EofReached = true;
    if (Engine.JoinMode) {
      joinSwitch = true;
      return false;
    }
    return !State.Shortest;
  }
  NoPacket.fill(false);
  NoPacketCount = 0;
  ++InputFileRecs[file].PacketsRead;

  const TInputFileRec& input = InputFileRecs[file];
  if (State.PacketDump)
    av::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, packet, State.HexDump,
                         packet->stream_index < static_cast<int>(context->nb_streams)
                             ? context->streams[packet->stream_index]
                             : context->streams[0]);
  if (packet->stream_index >= input.StreamCount || InputStreams[input.FirstStream + packet->stream_index].Discard) {
    av::av_packet_unref(packet);
  } else {
    const int istIndex = input.FirstStream + packet->stream_index;
    TInputStreamRec& ist = InputStreams[istIndex];
    const AVRational timeBase = ist.Stream->time_base;
    ist.PreRollPacket = ist.PreRoll.MarkPacket(packet);

    const int64_t offset = av::av_rescale_q(Engine.InputTsOffset[file], AV_TIME_BASE_Q, timeBase);
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
    const double scale = packet->stream_index < MaxStreams ? State.InputTsScale[file][packet->stream_index] : 0;
    if (scale != 0) {
      if (packet->pts != AV_NOPTS_VALUE) packet->pts = llrint(packet->pts * scale);
      if (packet->dts != AV_NOPTS_VALUE) packet->dts = llrint(packet->dts * scale);
    }

    if (packet->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
        (context->iformat->flags & AVFMT_TS_DISCONT)) {
      const int64_t packetDts = av::av_rescale_q(packet->dts, timeBase, AV_TIME_BASE_Q);
      const int64_t delta = packetDts - ist.NextPts;
      if ((std::llabs(delta) > static_cast<int64_t>(State.DtsDeltaThreshold * 1000000) || packetDts + 1 < ist.Pts) &&
          !State.CopyTimestamps) {
        if (std::llabs(delta) > static_cast<int64_t>(State.DtsDeltaThreshold * 1000000))
          ReportTimeJump(ist, "the time", ist.NextPts, packetDts);
        Engine.InputTsOffset[file] -= delta;
        if (State.Verbose > 2)
          GetLogger().LogFmt(&Engine, llVerbose, "timestamp discontinuity %lld, new offset= %lld",
                             static_cast<long long>(delta), static_cast<long long>(Engine.InputTsOffset[file]));
        const int64_t shift = av::av_rescale_q(delta, AV_TIME_BASE_Q, timeBase);
        packet->dts -= shift;
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
      }
    }

    if (!KeepPlausibleTimes(ist, packet)) {
      av::av_packet_unref(packet);
      return true;
    }

    // Packets are measured by their decoding time (their presentation time when they have no other): one
    // shown after the end may still be needed to decode the pictures before it (the packet flow leaves out
    // what it shows), and every later packet comes after the end.
    const int64_t packetTime = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (State.RecordingTime != INT64_MAX &&
        av::av_compare_ts(packetTime, timeBase, State.StartTime + State.RecordingTime, AV_TIME_BASE_Q) >= 0) {
      ist.IsPastRecordingTime = true;
      av::av_packet_unref(packet);
    } else {
      const int processed = ProcessPacket(ist, istIndex, packet);
      av::av_packet_unref(packet);
      if (processed < 0) {
        const std::string message = FormatText("Error while decoding stream #%d.%d (%s)", ist.FileIndex, ist.Index,
                                               MediaTypeName(ist.Stream->codecpar->codec_type).c_str());
        if (State.ExitOnError) throw FFmpegException(message);
        if (State.Verbose >= 0) GetLogger().Log(&Engine, llVerbose, message);
        return true;
      }
    }
  }

  ReportProgressWhenDue(file);
  return true;
}

void TTranscoder::ReportProgressWhenDue(int currentInputFile) {
  const int64_t now = WallClockUs();
  if (now - LastReportTime <= Run.ProgressIntervalUs) return;
  LastReportTime = now;
  ReportProgress(currentInputFile, false);
}

void TTranscoder::ReportTimeJump(TInputStreamRec& ist, const char* what, int64_t from, int64_t to) {
  if (ist.ReportedTimeJump) return;
  ist.ReportedTimeJump = true;
  GetLogger().LogFmt(&Engine, llWarning, "Stream #%d.%d: %s jumps from %s to %s; the stream keeps its own timing",
                     ist.FileIndex, ist.Index, what, FormatMediaTime(from).c_str(), FormatMediaTime(to).c_str());
}

void TTranscoder::NoteTimePastContent(TInputStreamRec& ist) {
  // A time limit of the user's own, or a looped input, runs past the content on purpose.
  if (State.RecordingTime == INT64_MAX && !State.LoopInput) ist.TimesPastContent = true;
}

bool TTranscoder::KeepPlausibleTimes(TInputStreamRec& ist, AVPacket* packet) {
  if (packet->dts == AV_NOPTS_VALUE && packet->pts == AV_NOPTS_VALUE) return true;
  const AVRational timeBase = ist.Stream->time_base;
  const AVFormatContext* context = Engine.InputFile(ist.FileIndex).Context.get();
  const int64_t threshold = static_cast<int64_t>(State.DtsDeltaThreshold * AV_TIME_BASE);
  const int64_t duration = context->duration;
  const int64_t bound = duration != AV_NOPTS_VALUE && duration > 0 ? duration + threshold : kUnknownLengthJump;
  const auto micro = [&](int64_t stamp) {
    return stamp == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av::av_rescale_q(stamp, timeBase, AV_TIME_BASE_Q);
  };
  const int64_t dts = micro(packet->dts);
  const int64_t pts = micro(packet->pts);

  // Before the stream's first packet its run is the input's start.
  int64_t expected = ist.NextPts;
  if (expected == AV_NOPTS_VALUE && context->start_time != AV_NOPTS_VALUE)
    expected = context->start_time + Engine.InputTsOffset[ist.FileIndex];
  const auto far = [&](int64_t time, int64_t from, int64_t limit) {
    return time != AV_NOPTS_VALUE && from != AV_NOPTS_VALUE && (time - from > limit || from - time > limit);
  };
  if (far(dts, expected, bound) || (dts == AV_NOPTS_VALUE && far(pts, expected, bound))) {
    const bool presentationFits = dts != AV_NOPTS_VALUE && pts != AV_NOPTS_VALUE && !far(pts, expected, bound);
    NoteTimePastContent(ist);
    ReportTimeJump(ist, presentationFits ? "the decoding time" : "the time", expected,
                   dts != AV_NOPTS_VALUE ? dts : pts);
    if (presentationFits) {
      // The picture's own time still fits the run: the decoder goes by that.
      packet->dts = AV_NOPTS_VALUE;
      return true;
    }
    if (ist.NextPts == AV_NOPTS_VALUE) return false;
    const int64_t shift = av::av_rescale_q(expected, AV_TIME_BASE_Q, timeBase) -
                          (packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts);
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
  }
  // Pictures are shown at most a few frames after they are decoded.
  if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE &&
      far(micro(packet->pts), micro(packet->dts), threshold)) {
    ReportTimeJump(ist, "the presentation time", micro(packet->dts), micro(packet->pts));
    packet->pts = AV_NOPTS_VALUE;
  }
  return true;
}

void TTranscoder::CheckOutputContent() {
  const int files = Engine.JoinMode ? std::min(1, Engine.OutputFileCount()) : Engine.OutputFileCount();
  std::string notes;
  for (int f = 0; f < files; ++f) {
    const std::string& output = Engine.OutputFile(f).FileName;
    int64_t packets = 0;
    double length = 0;
    double claimed = 0;  // what the output's streams say they last
    int64_t expected = AV_NOPTS_VALUE;
    std::string source;
    int sourceFile = -1;
    bool kindWritten[2] = {false, false};  // video, audio
    bool kindAsked[2] = {false, false};
    const TInputStreamRec* pastContent = nullptr;  // a source stream whose times ran past its content
    for (const TOutputStreamRec& o : OutputStreams) {
      if (o.FileIndex != f) continue;
      if (pastContent == nullptr && InputStreams[o.SourceIndex].TimesPastContent)
        pastContent = &InputStreams[o.SourceIndex];
      packets += o.PacketCount;
      length = std::max(length, o.Position->Seconds);
      claimed = std::max(claimed, ClaimedEnd(o));
      const int ist = InputStreams[o.SourceIndex].FileIndex;
      if (source.empty()) {
        source = Engine.InputFile(ist).FileName;
        sourceFile = ist;
      }
      if (Engine.JoinMode) {
        expected = 0;
        for (int i = 0; i < Engine.InputFileCount() && expected != AV_NOPTS_VALUE; ++i)
          expected = Engine.InputLength[i] == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : expected + Engine.InputLength[i];
      } else if (Engine.InputLength[ist] != AV_NOPTS_VALUE) {
        expected = std::max(expected, Engine.InputLength[ist]);
      }
      const int kind = o.Kind() == AVMEDIA_TYPE_VIDEO ? 0 : o.Kind() == AVMEDIA_TYPE_AUDIO ? 1 : -1;
      if (kind < 0) continue;
      kindAsked[kind] = true;
      if (o.PacketCount > 0) kindWritten[kind] = true;
    }
    if (source.empty()) continue;
    // Unless a frame limit ended the run before anything was written.
    const bool limited = std::any_of(OutputStreams.begin(), OutputStreams.end(), [&](const TOutputStreamRec& o) {
      return o.FileIndex == f && o.FrameNumber >= FrameLimit(o.Kind());
    });
    // A file that was read but whose clip gave nothing is not unreadable.
    const bool clipped = State.StartTime != 0 || Engine.InputStartCut[sourceFile] != AV_NOPTS_VALUE;
    if (packets == 0 && !limited && clipped && InputFileRecs[sourceFile].PacketsRead > 0)
      throw FFmpegException(
          FormatText("Nothing could be converted from %s: none of its audio or video in the clip could be converted",
                     source.c_str()));
    if (packets == 0 && !limited)
      throw FFmpegException(
          FormatText("Nothing could be converted from %s: no audio or video could be read from it", source.c_str()));
    // An output the user cut short by a frame count, and a picture format that keeps no times, say
    // nothing about the input's length (nor, cut short, about the kinds that had not come yet).
    if (limited) continue;
    const bool timeless = (Engine.OutputFile(f).Context->oformat->flags & AVFMT_NOTIMESTAMPS) != 0;
    if (State.RecordingTime != INT64_MAX)
      expected = expected == AV_NOPTS_VALUE ? State.RecordingTime : std::min(expected, State.RecordingTime);
    std::string parts;
    const double expectedSeconds = static_cast<double>(expected) / AV_TIME_BASE;
    // A stream whose own times run far past the input's end (a damaged time scale or sample duration, or
    // damaged times whose repair moved the input's offset) makes the output claim that much.
    const int64_t limit = OutputLimitUs(SetUpTsOffset);
    const bool farBeyond =
        !State.LoopInput && limit != INT64_MAX && claimed > 2 * static_cast<double>(limit) / AV_TIME_BASE;
    if (!timeless && expected != AV_NOPTS_VALUE && (length < expectedSeconds / 2 || farBeyond))
      parts = FormatText("lasts %.2f s of %.2f s", farBeyond ? claimed : length, expectedSeconds);
    const char* kindNames[2] = {"video", "audio"};
    for (int kind = 0; kind < 2; ++kind)
      if (kindAsked[kind] && !kindWritten[kind])
        parts += (parts.empty() ? "has no " : " and has no ") + std::string(kindNames[kind]);
    // An output of the content only (the damaged times followed the times before them), or one that keeps
    // no times, may last what it should, but the engine saw the damage.
    if (parts.empty() && pastContent != nullptr)
      parts = FormatText("lasts %.2f s, and the times of stream #%d.%d ran past the input's content", length,
                         pastContent->FileIndex, pastContent->Index);
    if (parts.empty()) continue;
    const std::string note = output + " " + parts + "; the input is damaged";
    GetLogger().Log(&Engine, llWarning, note);
    notes += (notes.empty() ? "" : "; ") + note;
  }
  std::lock_guard<std::mutex> lock(Run.ErrorLock);
  Run.ResultNote = notes;
}

// An encoded video stream's last picture lasts a frame period: the input stream's own one stands for it. A
// damaged time scale makes that period longer than the whole input (and the output takes it unless the job
// asks for another rate).
double TTranscoder::ClaimedEnd(const TOutputStreamRec& o) const {
  if (!o.EncodingNeeded || o.Kind() != AVMEDIA_TYPE_VIDEO || o.PacketCount == 0) return o.Position->Seconds;
  const AVRational rate = InputStreams[o.SourceIndex].Stream->r_frame_rate;
  return o.Position->Seconds + (rate.num > 0 && rate.den > 0 ? static_cast<double>(rate.den) / rate.num : 0);
}

int64_t TTranscoder::OutputLimitUs() const { return OutputLimitUs(Engine.InputTsOffset); }

int64_t TTranscoder::OutputLimitUs(const std::array<int64_t, MaxFiles>& offsets) const {
  if (State.RecordingTime != INT64_MAX) return State.RecordingTime;
  if (Engine.JoinMode) {
    const int64_t duration = Engine.GetTotalDuration();
    return duration > 0 ? duration + AV_TIME_BASE : INT64_MAX;
  }
  // Where the latest input's content ends on the run's clock, its offset and time scales included.
  int64_t end = 0;
  for (int i = 0; i < Engine.InputFileCount(); ++i) {
    const AVFormatContext* context = Engine.InputFile(i).Context.get();
    const int64_t duration = Engine.InputContentDuration[i];
    if (duration == AV_NOPTS_VALUE || duration <= 0) return INT64_MAX;
    double scale = 1;
    for (double streamScale : State.InputTsScale[i]) scale = std::max(scale, streamScale);
    const int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    end = std::max<int64_t>(end, llrint(static_cast<double>(start + duration + offsets[i]) * scale));
  }
  return end > 0 ? end + AV_TIME_BASE : INT64_MAX;
}

// End of input J in join mode. The encoders carry on into the next input, so the output stays one stream:
// a drained encoder takes no more frames, and a fresh one would start its timestamps (B-frame delay,
// audio priming) behind those already written. Only the last input drains them.
void TTranscoder::JoinSwitch(int joinIndex) {
  const bool lastInput = joinIndex >= Engine.InputFileCount() - 1;
  const TInputFileRec& input = InputFileRecs[joinIndex];
  for (int s = 0; s < input.StreamCount; ++s) {
    TInputStreamRec& ist = InputStreams[input.FirstStream + s];
    if (!ist.DecodingNeeded) continue;
    if (lastInput)
      ProcessPacket(ist, input.FirstStream + s, nullptr);
    else
      Decode(ist, input.FirstStream + s, nullptr);
    av::avcodec_flush_buffers(ist.Decoder());
    ist.Flushed = true;
  }
  const size_t next = static_cast<size_t>(joinIndex + 1) * GroupSize;
  if (!lastInput)
    for (size_t k = next - GroupSize; k < next && k + GroupSize < OutputStreams.size(); ++k)
      if (OutputStreams[k].EncodingNeeded && OutputStreams[k].Kind() == AVMEDIA_TYPE_AUDIO)
        CarryAudio(OutputStreams[k], OutputStreams[k + GroupSize]);
  for (size_t k = next; k < OutputStreams.size(); ++k) {
    OutputStreams[k].SyncOpts = OutputStreams[k - GroupSize].SyncOpts;
    OutputStreams[k].FrameNumber = OutputStreams[k - GroupSize].FrameNumber;
    OutputStreams[k].NextAudioPts = OutputStreams[k - GroupSize].NextAudioPts;
  }
  double converted = 0;
  const int last = static_cast<int>(OutputStreams.size()) - 1;
  for (int k = joinIndex * GroupSize; k < (joinIndex + 1) * GroupSize; ++k) {
    if (last < k + GroupSize) break;
    converted = std::max(converted, ConvertedEnd(OutputStreams[k]));
    OutputStreams[k].Reported = false;
  }
  if (!lastInput) Engine.InputTsOffset[joinIndex + 1] += llrint(converted * 1000000);
}

// Seconds of output the stream has been given: what its encoder took (its packets may still be on their
// way), or what was written for a copied stream.
double TTranscoder::ConvertedEnd(const TOutputStreamRec& o) const {
  if (!o.EncodingNeeded) return o.Position->Seconds;
  const AVCodecContext* enc = o.Encoder();
  if (o.Kind() == AVMEDIA_TYPE_VIDEO) return o.SyncOpts * av_q2d(enc->time_base);
  const int64_t end = o.NextAudioPts != AV_NOPTS_VALUE ? o.NextAudioPts : o.SyncOpts;
  return enc->sample_rate > 0 ? static_cast<double>(end + av::av_audio_fifo_size(o.SampleFifo.get())) / enc->sample_rate
                              : 0;
}

void TTranscoder::EndOfRun() {
  for (size_t j = 0; j < InputStreams.size(); ++j) {
    TInputStreamRec& ist = InputStreams[j];
    if (ist.DecodingNeeded && !ist.Flushed) ProcessPacket(ist, static_cast<int>(j), nullptr);
  }
  const int files = Engine.JoinMode ? std::min(1, Engine.OutputFileCount()) : Engine.OutputFileCount();
  for (int f = 0; f < files; ++f) {
    const int result = av::av_write_trailer(Engine.OutputFile(f).Context.get());
    if (result < 0) throw FFmpegException(LibraryErrorText("av_write_trailer()", result));
  }
  ReportProgress(-1, true);
  if (!Run.Stopping) CheckOutputContent();
  CloseOpenCodecs(Run.OpenEncoders);
  CloseOpenCodecs(Run.OpenDecoders);
  Run.FinishedOk = !Run.Stopping;
}

}  // namespace zephrion
