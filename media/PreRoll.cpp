#include "media/PreRoll.h"

#include <algorithm>

#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

// How far into the file the packets are looked at: a pre-roll is a few seconds long.
constexpr int kScannedPackets = 2048;
constexpr int64_t kScannedBytes = 16 << 20;
// How much later than the file's first stored time a stream's first stored time may lie.
constexpr int64_t kStartSpread = AV_TIME_BASE;
// How many packets after the pre-roll a decoder may still hand out units of it (its delay).
constexpr int kDecoderDelayPackets = 64;

bool Timed(const AVStream* stream) {
  const AVMediaType kind = stream->codecpar->codec_type;
  return kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO;
}

// A stream of pictures or sound whose start the libraries could not find.
bool StartUnknown(const AVStream* stream) { return Timed(stream) && stream->start_time == AV_NOPTS_VALUE; }

}  // namespace

std::vector<int64_t> CountPreRollPackets(const std::string& fileName, const AVFormatContext* opened) {
  const unsigned count = opened->nb_streams;
  std::vector<int64_t> preRoll(count, 0);
  if ((opened->iformat->flags & (AVFMT_NOFILE | AVFMT_NOTIMESTAMPS)) || opened->pb == nullptr ||
      !(opened->pb->seekable & AVIO_SEEKABLE_NORMAL))
    return preRoll;
  if (std::none_of(opened->streams, opened->streams + count, StartUnknown)) return preRoll;

  AVFormatContext* scan = av::avformat_alloc_context();
  if (scan == nullptr) return preRoll;
  scan->flags |= AVFMT_FLAG_NOFILLIN;
  if (OpenInputFormat(&scan, fileName, opened->iformat, nullptr) < 0) return preRoll;
  const TFormatInputPtr scanned(scan);
  if (scan->nb_streams != count) return preRoll;

  std::vector<int64_t> untimed(count, 0);
  std::vector<int64_t> firstTime(count, AV_NOPTS_VALUE);
  const auto waiting = [&](unsigned s) { return StartUnknown(opened->streams[s]) && firstTime[s] == AV_NOPTS_VALUE; };
  const TPacketPtr packet(av::av_packet_alloc());
  if (!packet) return preRoll;
  for (int read = 0; read < kScannedPackets && av::avio_seek(scan->pb, 0, SEEK_CUR) < kScannedBytes; ++read) {
    bool anyWaiting = false;
    for (unsigned s = 0; s < count; ++s) anyWaiting = anyWaiting || waiting(s);
    if (!anyWaiting || av::av_read_frame(scan, packet.get()) < 0) break;
    const unsigned s = static_cast<unsigned>(packet->stream_index);
    const int64_t stored = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (s < count && firstTime[s] == AV_NOPTS_VALUE) {
      if (stored == AV_NOPTS_VALUE)
        ++untimed[s];
      else
        firstTime[s] = av::av_rescale_q(stored, scan->streams[s]->time_base, AV_TIME_BASE_Q);
    }
    av::av_packet_unref(packet.get());
  }

  int64_t fileStart = AV_NOPTS_VALUE;
  for (unsigned s = 0; s < count; ++s)
    if (Timed(opened->streams[s]) && firstTime[s] != AV_NOPTS_VALUE)
      fileStart = fileStart == AV_NOPTS_VALUE ? firstTime[s] : std::min(fileStart, firstTime[s]);
  for (unsigned s = 0; s < count; ++s)
    if (StartUnknown(opened->streams[s]) && firstTime[s] != AV_NOPTS_VALUE && firstTime[s] - fileStart <= kStartSpread)
      preRoll[s] = untimed[s];
  return preRoll;
}

void TPreRollGate::Start(int64_t packets) {
  PacketsLeft = packets;
  PacketsAfter = 0;
  InPreRoll = packets > 0;
}

// A pre-roll packet keeps no time: the one the libraries counted for it from zero would put it after the
// file's start.
bool TPreRollGate::MarkPacket(AVPacket* packet) {
  if (PacketsLeft > 0) {
    --PacketsLeft;
    packet->pts = packet->dts = AV_NOPTS_VALUE;
    return true;
  }
  if (InPreRoll) ++PacketsAfter;
  return false;
}

bool TPreRollGate::Keep(const AVFrame* frame) {
  if (!InPreRoll) return true;
  if (frame->best_effort_timestamp == AV_NOPTS_VALUE && PacketsAfter <= kDecoderDelayPackets) return false;
  InPreRoll = false;
  return true;
}

}  // namespace zephrion
