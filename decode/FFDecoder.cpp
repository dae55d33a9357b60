/*
 * Decodes the pictures of one video stream in order, keeps a private copy of the latest and
 * converts it to a bitmap on request. Decode picks the stream, opens its codec if needed, then
 * alternates between taking pictures from the codec and feeding it packets until StorePicture
 * accepts one; CopyToBitmap works from that copy. FSent carries the stamps of the packet sent last
 * from Decode to StorePicture. SeekTo and CloseFile must drop both the stored picture and what the
 * codec holds, or pictures from the old place would follow.
 */
#include "decode/FFDecoder.h"

#include <strings.h>

#include <cinttypes>
#include <mutex>
#include <stdexcept>

#include "media/FFLoad.h"
#include "media/FormatText.h"

namespace zephrion {
namespace {

// A demuxer that keeps returning packets without reading on stops the search for a picture here.
constexpr int kMaxReadsWithoutProgress = 1 << 20;

// Where the demuxer's input buffer stands (avio_tell); -1 without one.
int64_t InputPosition(const AVFormatContext& context) {
  return context.pb != nullptr ? av::avio_seek(context.pb, 0, SEEK_CUR) : -1;
}

}  // namespace

TFFDecoder::TFFDecoder() = default;

TFFDecoder::~TFFDecoder() { CloseFile(); }

void TFFDecoder::ScanStreams() {
  TCustomDecoder::ScanStreams();
  const AVFormatContext* context = FormatContext();
  if (context == nullptr) return;
  // Video is preferred and audio is the fallback; a file with neither keeps -1 and takes the
  // container's start time.
  FMainStreamIndex = FirstVideoStreamIndex() >= 0 ? FirstVideoStreamIndex() : FirstAudioStreamIndex();
  const int64_t start = FMainStreamIndex >= 0 ? context->streams[FMainStreamIndex]->start_time : context->start_time;
  FMainStreamStartTime = start == AV_NOPTS_VALUE ? 0 : start;
}

void TFFDecoder::CloseFile() {
  ResetFrameState();
  FMainStreamIndex = -1;
  FMainStreamStartTime = -1;
  FCurrentVideoStream = -1;
  FEndOfStream = false;
  // Cleared after ResetFrameState, which has just moved the current stamp and byte position into
  // these two fields.
  FLastFramePTS = AV_NOPTS_VALUE;
  FLastBytePosition = -1;
  CloseCodec();
  FConverter.ResetConverter(24);
  TCustomDecoder::CloseFile();
}

void TFFDecoder::ResetFrameState() {
  // Kept only when set, so a second reset in a row does not overwrite the last known values.
  if (FFramePTS != AV_NOPTS_VALUE) FLastFramePTS = FFramePTS;
  if (FBytePosition != -1) FLastBytePosition = FBytePosition;
  FPictureFormat = FPictureWidth = FPictureHeight = -1;
  FKeyFrame = false;
  FPictureType = 0;
  FFramePTS = FPacketDTS = FPacketPTS = AV_NOPTS_VALUE;
  FPacketStreamIndex = -1;
  FBytePosition = -1;
  FPictureReady = false;
}

bool TFFDecoder::CheckReadable() {
  if (FormatContext() == nullptr) {
    ReportError(llWarning, "file not loaded.");
    return false;
  }
  if (!OwnsContext()) {
    ReportError(llWarning, "file cannot be seeked, handle is readonly.");
    throw std::runtime_error(LastErrorMessage());
  }
  return true;
}

int TFFDecoder::SelectVideoStream(int index) {
  if (!CheckReadable()) return -1;
  if (index < 0) {
    index = FCurrentVideoStream >= 0 ? FCurrentVideoStream : FirstVideoStreamIndex();
    if (index < 0) {
      ReportError(llError, "no video stream.");
      return -1;
    }
  }
  if (index >= StreamCount()) {
    ReportError(llError, FormatText("stream index #%d is invalid.", index));
    return -1;
  }
  if (FormatContext()->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    ReportError(llError, FormatText("stream #%d is not video stream.", index));
    return -1;
  }
  if (index != FCurrentVideoStream) ResetFrameState();
  FCurrentVideoStream = index;
  return index;
}

void TFFDecoder::CloseCodec() {
  std::lock_guard<std::recursive_mutex> lock(CodecLock());
  FOpenVideoCodec.reset();
  FOpenVideoCodecStream = -1;
  FSent = {};
}

bool TFFDecoder::OpenCodec(int index) {
  const AVStream& stream = *FormatContext()->streams[index];
  const AVCodecParameters& parameters = *stream.codecpar;
  if (parameters.width <= 0 || parameters.height <= 0) {
    ReportError(llError, "frame size of codec is invalid.");
    return false;
  }
  // The open codec is kept between calls because it holds the reference pictures that later
  // packets build on.
  if (FOpenVideoCodec != nullptr && FOpenVideoCodecStream == index) return true;
  CloseCodec();

  const AVCodec* decoder = av::avcodec_find_decoder(parameters.codec_id);
  if (decoder == nullptr) {
    ReportError(llError, FormatText("Unsupported codec (id=%d) for input file stream #%d",
                                    static_cast<int>(parameters.codec_id), index));
    return false;
  }
  bool opened = false;
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    TCodecContextPtr codec(av::avcodec_alloc_context3(decoder));
    if (codec != nullptr && av::avcodec_parameters_to_context(codec.get(), &parameters) >= 0) {
      codec->pkt_timebase = stream.time_base;
      opened = av::avcodec_open2(codec.get(), decoder, nullptr) >= 0;
    }
    if (opened) {
      FOpenVideoCodec = std::move(codec);
      FOpenVideoCodecStream = index;
    }
  }
  if (!opened) ReportError(llError, FormatText("Error while opening codec for input file stream #%d", index));
  return opened;
}

bool TFFDecoder::Decode(int index) {
  index = SelectVideoStream(index);
  if (index < 0) return false;
  AVFormatContext* context = FormatContext();
  // For an image2 input the stored picture is the answer to each further call, in place of the end
  // of the file. SeekTo or a change of stream clears FPictureReady and makes the next call decode
  // again.
  if (FPictureReady && strcasecmp(context->iformat->name, "image2") == 0) return true;
  if (FEndOfStream) {
    ReportError(llInfo, "stream eof reached.");
    return false;
  }
  if (!OpenCodec(index)) return false;
  if (FFrame == nullptr) FFrame.reset(av::av_frame_alloc());
  if (FPacket == nullptr) FPacket.reset(av::av_packet_alloc());
  if (FFrame == nullptr || FPacket == nullptr) {
    ReportError(llError, "Not enough memory");
    return false;
  }

  // Taken once per call: the picture is recorded with the place where reading stood when this call
  // began, not with the position of its own packet.
  const int64_t bytePosition = InputPosition(*context);
  AVCodecContext* codec = FOpenVideoCodec.get();
  int64_t lastPosition = bytePosition;
  // Reads that leave the position unchanged are counted, packets of other streams included, and a
  // moved position sets the count back to 0. Without an I/O context the position is -1 throughout,
  // so the limit of 1048576 then bounds the reads of the whole call.
  for (int stalledReads = 0; stalledReads < kMaxReadsWithoutProgress;) {
    // A picture the codec already holds comes first; it belongs to the packet sent last.
    if (av::avcodec_receive_frame(codec, FFrame.get()) == 0) {
      const bool stored = StorePicture(*FFrame, bytePosition);
      av::av_frame_unref(FFrame.get());
      if (stored) return true;
      continue;
    }
    if (av::av_read_frame(context, FPacket.get()) < 0) break;
    const int64_t position = InputPosition(*context);
    stalledReads = position == lastPosition ? stalledReads + 1 : 0;
    lastPosition = position;
    if (FPacket->stream_index == index) {
      // Noted before sending because StorePicture reads these stamps once the codec returns a
      // picture.
      FSent = {FPacket->dts, FPacket->pts, FPacket->flags, FPacket->stream_index};
      // A packet the codec rejects is skipped like any other decode error.
      av::avcodec_send_packet(codec, FPacket.get());
    }
    av::av_packet_unref(FPacket.get());
  }
  ReportError(llInfo, "stream eof reached.");
  // SeekTo clears this as well as CloseFile; until then further calls return false without
  // reading.
  FEndOfStream = true;
  return false;
}

bool TFFDecoder::SeekTo(int64_t microseconds) {
  AVFormatContext* context = FormatContext();
  // Ownership is tested before SelectVideoStream, which would throw for an attached context; here
  // that is a plain false.
  if (context == nullptr || !OwnsContext() || SelectVideoStream(-1) < 0) return false;
  const int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
  // Stream -1 makes the target a time in microseconds on the container's own clock, hence the
  // added start: start 1400000 and a request of 10000000 seek to 11400000.
  if (av::av_seek_frame(context, -1, start + microseconds, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Without the flush the codec would go on with pictures from before the jump.
  if (FOpenVideoCodec != nullptr) av::avcodec_flush_buffers(FOpenVideoCodec.get());
  ResetFrameState();
  FEndOfStream = false;
  return true;
}

bool TFFDecoder::StorePicture(const AVFrame& frame, int64_t bytePosition) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  // Alignment 1 packs the rows without padding: 640x480 in yuv420p takes 460800 bytes. The
  // av_image_fill_arrays call below must use the same alignment, or the planes would not match the
  // buffer.
  const int size = av::av_image_get_buffer_size(format, frame.width, frame.height, 1);
  if (size <= 0) return false;
  if (size > FPictureBufferSize) {
    FPictureBuffer.reset(static_cast<uint8_t*>(av::av_malloc(static_cast<size_t>(size))));
    FPictureBufferSize = FPictureBuffer != nullptr ? size : 0;
    if (FPictureBuffer == nullptr) return false;
  }
  GetLogger().LogFmt(this, llDebug, "pkt.st_idx=%d, dts=%" PRId64 ", pts=%" PRId64 ", flags=%d, pict_type=%d",
                     FSent.StreamIndex, FSent.DTS, FSent.PTS, FSent.Flags, static_cast<int>(frame.pict_type));

  FPictureFormat = frame.format;
  FPictureWidth = frame.width;
  FPictureHeight = frame.height;
  FKeyFrame = frame.key_frame != 0;
  FPictureType = frame.pict_type >= 0 && frame.pict_type <= 7 ? static_cast<int>(frame.pict_type) : 0;

  // The packet's decoding stamp first, then the codec's best guess, then the packet's presentation stamp.
  int64_t stamp = FSent.DTS;
  if (stamp == AV_NOPTS_VALUE) stamp = frame.best_effort_timestamp;
  if (stamp == AV_NOPTS_VALUE) stamp = FSent.PTS;
  if (FFramePTS != AV_NOPTS_VALUE) FLastFramePTS = FFramePTS;
  const AVStream& stream = *FormatContext()->streams[FCurrentVideoStream];
  // Without a stream start the stamp is used as it is. With a time base of 1/90000, stamp 93600
  // and start 90000 leave 3600 ticks, which become 40000 microseconds.
  int64_t relative = stamp;
  if (stamp != AV_NOPTS_VALUE && stream.start_time != AV_NOPTS_VALUE &&
      __builtin_sub_overflow(stamp, stream.start_time, &relative))
    relative = AV_NOPTS_VALUE;  // a stamp this far from the start cannot be shown
  FFramePTS =
      relative == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av::av_rescale_q(relative, stream.time_base, AV_TIME_BASE_Q);
  if (FFramePTS != AV_NOPTS_VALUE)
    av::av_log(nullptr, AV_LOG_DEBUG, "decode PTS: %0.3f\n", static_cast<double>(FFramePTS) / AV_TIME_BASE);

  FPacketDTS = FSent.DTS;
  FPacketPTS = FSent.PTS;
  FPacketStreamIndex = FSent.StreamIndex;
  if (FBytePosition != -1) FLastBytePosition = FBytePosition;
  FBytePosition = bytePosition;

  av::av_image_fill_arrays(FPicture.Data, FPicture.Linesize, FPictureBuffer.get(), format, frame.width, frame.height,
                           1);
  // The codec's rows can be padded, so the copy goes row by row through both line sizes. It has to
  // happen here because Decode releases the frame right afterwards.
  av::av_image_copy(FPicture.Data, FPicture.Linesize, const_cast<const uint8_t**>(frame.data), frame.linesize, format,
                    frame.width, frame.height);
  FPictureReady = true;
  return true;
}

bool TFFDecoder::CopyToBitmap(Bitmap& bitmap) {
  if (!FPictureReady) {
    ReportError(llError, "picture not ready, please decode first");
    return false;
  }
  const auto format = static_cast<AVPixelFormat>(FPictureFormat);
  if (FConverter.FrameToRgb(FPicture, format, FPictureWidth, FPictureHeight)) {
    bitmap = *FConverter.Bitmap();
    return true;
  }
  // A failed conversion gives the caller a black bitmap of the picture's size along with false.
  bitmap.SetSize(FPictureWidth, FPictureHeight);
  bitmap.FillBlack();
  ReportError(llError, "Cannot initialize the toRGB conversion context");
  return false;
}

}  // namespace zephrion
