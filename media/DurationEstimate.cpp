#include "media/DurationEstimate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "media/FFLog.h"
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"

namespace zephrion {
namespace {

constexpr int64_t kEndBytes = 1 << 20;     // what is read of the file's end
constexpr int kMostEndPackets = 5000;      // a bound for files of very small packets
constexpr int64_t kNeighbourUs = 1000000;  // a time counts when another packet of its stream ends this near
constexpr int64_t kToleranceUs = 1000000;  // a container's length may fall short by this much ...
constexpr int kToleranceShare = 5;         // ... or by a fifth of itself
constexpr int kLongestRun = 2;             // a stated length gives way to at most twice itself
constexpr int64_t kLowestBitRate = 1000;   // bits per second: no file is thinner than that

// Formats whose every packet carries its time while their lengths come from a header or a guess. The
// others take their lengths from an index (MP4, MOV) or from packet counts (AVI), where the times at the
// end tell nothing better.
bool TimesTellTheLength(const AVInputFormat* format) {
  static constexpr std::string_view kFormats[] = {"mpeg", "mpegts", "asf", "matroska,webm", "flv"};
  return format != nullptr && (format->flags & AVFMT_NOFILE) == 0 &&
         std::find(std::begin(kFormats), std::end(kFormats), format->name) != std::end(kFormats);
}

// A stream of the second reader is the caller's stream of the same kind and id (streams found in the data,
// as in program streams, may come in another order; Matroska gives every stream the id 0).
using TStreamKey = std::pair<AVMediaType, int>;
TStreamKey KeyOf(const AVStream& stream) { return {stream.codecpar->codec_type, stream.id}; }

// The latest packet end of each stream in the last part of the file, microseconds on the file's own
// clock. A time no other packet of its stream comes near is a damaged one and does not count.
std::map<TStreamKey, int64_t> StreamEnds(const AVFormatContext& context) {
  std::map<TStreamKey, int64_t> ends;
  // Reading from the middle of the file, the demuxer and the parsers meet broken pieces first.
  const TLibraryLogSilence quiet;
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, context.url, context.iformat, nullptr) < 0) return ends;
  const TFormatInputPtr reader(opened);
  const int64_t size = reader->pb != nullptr ? av::avio_size(reader->pb) : -1;
  if (size <= 0 || av::av_seek_frame(reader.get(), -1, std::max<int64_t>(0, size - kEndBytes), AVSEEK_FLAG_BYTE) < 0)
    return ends;
  std::map<TStreamKey, std::vector<int64_t>> times;
  const TPacketPtr packet(av::av_packet_alloc());
  for (int count = 0; packet != nullptr && count < kMostEndPackets; ++count) {
    if (av::av_read_frame(reader.get(), packet.get()) < 0) break;
    const AVStream& stream = *reader->streams[packet->stream_index];
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const AVMediaType type = stream.codecpar->codec_type;
    if (time != AV_NOPTS_VALUE && (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO))
      times[KeyOf(stream)].push_back(
          av::av_rescale_q(time + std::max<int64_t>(0, packet->duration), stream.time_base, AV_TIME_BASE_Q));
    av::av_packet_unref(packet.get());
  }
  for (auto& [key, list] : times) {
    std::sort(list.begin(), list.end());
    for (size_t i = list.size(); i-- > 1;)
      if (list[i] - list[i - 1] <= kNeighbourUs) {
        ends[key] = list[i];
        break;
      }
  }
  return ends;
}

bool FallsShort(int64_t duration, int64_t estimate) {
  if (duration == AV_NOPTS_VALUE || duration <= 0) return true;
  return estimate - duration > std::max(kToleranceUs, duration / kToleranceShare);
}

// The container's length gives way to the estimate when it is missing or a guess (from a bit rate, or the
// demuxer's own reading of the end, which can fail the same way), or falls short of it. Times far beyond a
// length the file states in a header (more than twice it) are damaged times rather than a header written
// early, and no estimate is taken that would make the file thinner than kLowestBitRate.
bool GivesWay(const AVFormatContext& context, int64_t estimate) {
  const int64_t size = context.pb != nullptr ? av::avio_size(context.pb) : -1;
  if (size > 0 && static_cast<double>(size) * 8 * AV_TIME_BASE / static_cast<double>(estimate) < kLowestBitRate)
    return false;
  const bool stated = context.duration != AV_NOPTS_VALUE && context.duration > 0 &&
                      context.duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  if (stated && estimate > kLongestRun * context.duration) return false;
  return FallsShort(context.duration, estimate);
}

struct TEstimate {
  int64_t Duration = 0;
  std::map<TStreamKey, int64_t> StreamEnds;
};

std::optional<TEstimate> Estimate(const AVFormatContext& context) {
  // Local files only: a second reader of a stream or a network address could wait for long.
  if (!TimesTellTheLength(context.iformat) || context.url == nullptr || context.pb == nullptr ||
      (context.pb->seekable & AVIO_SEEKABLE_NORMAL) == 0 || !IsOwnInputName(context.url, context.iformat))
    return std::nullopt;
  TEstimate estimate;
  estimate.StreamEnds = StreamEnds(context);
  if (estimate.StreamEnds.empty()) return std::nullopt;
  const int64_t start = context.start_time != AV_NOPTS_VALUE ? context.start_time : 0;
  int64_t end = INT64_MIN;
  for (const auto& [key, streamEnd] : estimate.StreamEnds) end = std::max(end, streamEnd);
  estimate.Duration = end - start;
  if (estimate.Duration <= 0 || !GivesWay(context, estimate.Duration)) return std::nullopt;
  return estimate;
}

}  // namespace

bool CorrectImplausibleDuration(AVFormatContext& context) {
  const std::optional<TEstimate> estimate = Estimate(context);
  if (!estimate) return false;
  context.duration = estimate->Duration;
  const int64_t size = context.pb != nullptr ? av::avio_size(context.pb) : -1;
  if (size > 0) context.bit_rate = std::llround(static_cast<double>(size) * 8 * AV_TIME_BASE / estimate->Duration);
  // The streams' own lengths were guessed the same way.
  for (unsigned index = 0; index < context.nb_streams; ++index) {
    AVStream& stream = *context.streams[index];
    const auto found = estimate->StreamEnds.find(KeyOf(stream));
    if (found == estimate->StreamEnds.end()) continue;
    const int64_t start = stream.start_time != AV_NOPTS_VALUE
                              ? av::av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q)
                              : (context.start_time != AV_NOPTS_VALUE ? context.start_time : 0);
    const int64_t length = found->second - start;
    const int64_t current =
        stream.duration != AV_NOPTS_VALUE ? av::av_rescale_q(stream.duration, stream.time_base, AV_TIME_BASE_Q) : -1;
    if (length > 0 && FallsShort(current, length))
      stream.duration = av::av_rescale_q(length, AV_TIME_BASE_Q, stream.time_base);
  }
  return true;
}

}  // namespace zephrion
