#include "batch/AudioDecodeCheck.h"

#include <mutex>

#include "media/FFLoad.h"
#include "media/LibraryHolders.h"

namespace zephrion {
namespace {

// Enough packets to reach the first audio of an interleaved file, few enough to stay quick on a damaged one.
constexpr int kPacketBudget = 2000;

}  // namespace

bool DecodesAudio(AVFormatContext* context, int streamIndex) {
  if (context == nullptr || streamIndex < 0 || streamIndex >= static_cast<int>(context->nb_streams)) return false;
  const AVStream& stream = *context->streams[streamIndex];
  const AVCodec* decoder = av::avcodec_find_decoder(stream.codecpar->codec_id);
  if (decoder == nullptr) return false;
  TCodecContextPtr codec;
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    codec.reset(av::avcodec_alloc_context3(decoder));
    if (codec == nullptr || av::avcodec_parameters_to_context(codec.get(), stream.codecpar) < 0) return false;
    codec->pkt_timebase = stream.time_base;
    if (av::avcodec_open2(codec.get(), decoder, nullptr) < 0) return false;
  }
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  if (packet == nullptr || frame == nullptr) return false;
  bool decoded = false;
  for (int read = 0; read < kPacketBudget && !decoded; ++read) {
    if (av::av_read_frame(context, packet.get()) < 0) {
      // The end of the file: what the codec still holds may give the frame.
      if (av::avcodec_send_packet(codec.get(), nullptr) >= 0)
        decoded = av::avcodec_receive_frame(codec.get(), frame.get()) >= 0;
      break;
    }
    if (packet->stream_index == streamIndex && av::avcodec_send_packet(codec.get(), packet.get()) >= 0)
      decoded = av::avcodec_receive_frame(codec.get(), frame.get()) >= 0;
    av::av_packet_unref(packet.get());
  }
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  codec.reset();
  return decoded;
}

}  // namespace zephrion
