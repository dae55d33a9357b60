#include "encoder/SegmentJoin.h"

#include <algorithm>
#include <stdexcept>

#include "media/FFLoad.h"
#include "media/LibraryErrors.h"
#include "media/LibraryHolders.h"

namespace zephrion {
namespace {

// The failure of one library call on one file.
struct EJoin : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Check(int code, const std::string& fileName) {
  if (code < 0) throw EJoin(LibraryErrorText(fileName, code));
}

TFormatInputPtr OpenForJoin(const std::string& fileName) {
  AVFormatContext* opened = nullptr;
  Check(OpenInputFormat(&opened, fileName, nullptr, nullptr), fileName);
  TFormatInputPtr context(opened);
  Check(av::avformat_find_stream_info(context.get(), nullptr), fileName);
  return context;
}

AVStream* AddCopiedStream(AVFormatContext* output, const AVStream* source, const std::string& outputName) {
  AVStream* stream = av::avformat_new_stream(output, nullptr);
  if (stream == nullptr) throw EJoin(outputName + ": out of memory");
  Check(av::avcodec_parameters_copy(stream->codecpar, source->codecpar), outputName);
  stream->time_base = source->time_base;
  stream->avg_frame_rate = source->avg_frame_rate;
  stream->r_frame_rate = source->r_frame_rate;
  stream->sample_aspect_ratio = source->sample_aspect_ratio;
  stream->disposition = source->disposition;
  av::av_dict_copy(&stream->metadata, source->metadata, 0);
  return stream;
}

// A file read in packet order, one stream kind or all, with its packets moved to the output's streams.
class TPacketSource {
 public:
  // Targets: the output stream of each of the file's streams, -1 for one left out.
  TPacketSource(TFormatInputPtr context, std::string fileName, int64_t offset, int64_t from, std::vector<int> targets)
      : Context(std::move(context)),
        FileName(std::move(fileName)),
        Offset(offset),
        From(from),
        Targets(std::move(targets)),
        Packet(av::av_packet_alloc()) {
    if (!Packet) throw EJoin(FileName + ": out of memory");
  }

  // The next packet, or false at the end of the file.
  bool Next() {
    for (;;) {
      av::av_packet_unref(Packet.get());
      const int read = av::av_read_frame(Context.get(), Packet.get());
      if (read == AVERROR_EOF) return false;
      Check(read, FileName);
      if (Packet->stream_index < 0 || Packet->stream_index >= static_cast<int>(Targets.size()) ||
          Targets[Packet->stream_index] < 0)
        continue;
      const AVRational timeBase = Context->streams[Packet->stream_index]->time_base;
      if (From > 0 && Packet->pts != AV_NOPTS_VALUE &&
          av::av_compare_ts(Packet->pts, timeBase, From, AV_TIME_BASE_Q) < 0)
        continue;
      const int64_t shift = av::av_rescale_q(Offset, AV_TIME_BASE_Q, timeBase);
      if (Packet->pts != AV_NOPTS_VALUE) Packet->pts += shift;
      if (Packet->dts != AV_NOPTS_VALUE) Packet->dts += shift;
      const int64_t stamp = Packet->dts != AV_NOPTS_VALUE ? Packet->dts : Packet->pts;
      Time = stamp != AV_NOPTS_VALUE ? av::av_rescale_q(stamp, timeBase, AV_TIME_BASE_Q) : Time;
      return true;
    }
  }

  // Hands the packet to the output's stream (the writer takes its data).
  // LastDts: the decoding time last written to each of the output's streams.
  void WriteTo(AVFormatContext* output, const std::string& outputName, std::vector<int64_t>& lastDts) {
    const AVRational from = Context->streams[Packet->stream_index]->time_base;
    Packet->stream_index = Targets[Packet->stream_index];
    av::av_packet_rescale_ts(Packet.get(), from, output->streams[Packet->stream_index]->time_base);
    Packet->pos = -1;
    // Segments whose encoders hold back their pictures differently may meet with a decoding time that
    // does not advance: it is moved on by one tick, never past the picture's own time.
    int64_t& last = lastDts[Packet->stream_index];
    if (Packet->dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && Packet->dts <= last &&
        (Packet->pts == AV_NOPTS_VALUE || last < Packet->pts))
      Packet->dts = last + 1;
    if (Packet->dts != AV_NOPTS_VALUE) last = Packet->dts;
    Check(av::av_interleaved_write_frame(output, Packet.get()), outputName);
  }

  // Where the packet at hand ends (its presentation time and duration), microseconds.
  int64_t EndTime() const {
    if (Packet->pts == AV_NOPTS_VALUE) return Time;
    return av::av_rescale_q(Packet->pts + Packet->duration, Context->streams[Packet->stream_index]->time_base,
                            AV_TIME_BASE_Q);
  }

  int64_t Time = INT64_MIN;  // of the packet at hand, microseconds

 private:
  TFormatInputPtr Context;
  std::string FileName;
  int64_t Offset;
  int64_t From;
  std::vector<int> Targets;  // output stream of each input stream, -1 none
  TPacketPtr Packet;
};

void Join(const std::vector<TSegmentFile>& segments, const std::string& rest, const std::string& output,
          const std::string& muxer, bool restToVideoEnd) {
  if (segments.empty()) throw EJoin(output + ": no segment to join");
  AVFormatContext* made = nullptr;
  Check(av::avformat_alloc_output_context2(&made, nullptr, muxer.c_str(), output.c_str()), output);
  TFormatOutputPtr out(made);

  // The streams: the first segment's video (every segment has the same settings), then the rest's.
  TFormatInputPtr first = OpenForJoin(segments.front().FileName);
  const int video = av::av_find_best_stream(first.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) throw EJoin(segments.front().FileName + ": no video stream");
  AddCopiedStream(out.get(), first->streams[video], output);
  av::av_dict_copy(&out->metadata, first->metadata, 0);
  TFormatInputPtr restContext;
  std::vector<int> restTargets;
  if (!rest.empty()) {
    restContext = OpenForJoin(rest);
    for (unsigned i = 0; i < restContext->nb_streams; ++i) {
      restTargets.push_back(static_cast<int>(out->nb_streams));
      AddCopiedStream(out.get(), restContext->streams[i], output);
    }
  }
  Check(OpenOutputIO(out.get(), output), output);
  Check(av::avformat_write_header(out.get(), nullptr), output);

  // A segment's video stream goes to the output's first stream; anything else it holds is left out.
  const auto videoTargets = [](AVFormatContext* context) {
    std::vector<int> targets(context->nb_streams, -1);
    const int index = av::av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) targets[index] = 0;
    return targets;
  };
  std::unique_ptr<TPacketSource> rests;
  bool restLeft = false;
  if (restContext) {
    rests = std::make_unique<TPacketSource>(std::move(restContext), rest, 0, 0, restTargets);
    restLeft = rests->Next();
  }
  // The segments in order, the rest's packets interleaved by time.
  int64_t videoEnd = INT64_MIN;
  std::vector<int64_t> lastDts(out->nb_streams, AV_NOPTS_VALUE);
  for (size_t i = 0; i < segments.size(); ++i) {
    TFormatInputPtr context = i == 0 ? std::move(first) : OpenForJoin(segments[i].FileName);
    std::vector<int> targets = videoTargets(context.get());
    TPacketSource pictures(std::move(context), segments[i].FileName, segments[i].Offset, segments[i].From,
                           std::move(targets));
    while (pictures.Next()) {
      while (restLeft && rests->Time <= pictures.Time) {
        rests->WriteTo(out.get(), output, lastDts);
        restLeft = rests->Next();
      }
      videoEnd = std::max(videoEnd, pictures.EndTime());
      pictures.WriteTo(out.get(), output, lastDts);
    }
  }
  while (restLeft && (!restToVideoEnd || rests->Time < videoEnd)) {
    rests->WriteTo(out.get(), output, lastDts);
    restLeft = rests->Next();
  }
  Check(av::av_write_trailer(out.get()), output);
  Check(CloseOutputIO(out.get()), output);
}

}  // namespace

std::string JoinSegments(const std::vector<TSegmentFile>& segments, const std::string& rest, const std::string& output,
                         const std::string& muxer, bool restToVideoEnd) {
  try {
    Join(segments, rest, output, muxer, restToVideoEnd);
    return {};
  } catch (const std::exception& error) {
    return error.what();
  }
}

}  // namespace zephrion
