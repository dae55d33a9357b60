// PNG encoding of bitmaps.
#include "app/cli/CliPng.h"

#include <cstdio>
#include <mutex>

#include "media/FFLoad.h"
#include "media/LibraryErrors.h"
#include "media/LibraryHolders.h"
#include "media/WholeFileWriter.h"

namespace zephrion::cli {

// Appends to png without clearing it, so the caller passes an empty string; after an error it may
// hold part of a picture.
int EncodePng(const Bitmap& bitmap, std::string& png) {
  const AVCodec* encoder = av::avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (encoder == nullptr) return AVERROR_ENCODER_NOT_FOUND;
  TCodecContextPtr codec(av::avcodec_alloc_context3(encoder));
  TFramePtr frame(av::av_frame_alloc());
  TPacketPtr packet(av::av_packet_alloc());
  if (codec == nullptr || frame == nullptr || packet == nullptr) return AVERROR(ENOMEM);
  codec->width = bitmap.Width();
  codec->height = bitmap.Height();
  codec->pix_fmt = AV_PIX_FMT_RGB24;
  // The encoder needs a time base to open, although a single picture has no timing.
  codec->time_base = {1, 25};
  int result;
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    result = av::avcodec_open2(codec.get(), encoder, nullptr);
  }
  if (result < 0) return result;

  // av_frame_get_buffer sizes the pixel rows from these three fields, so they are set before it.
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = bitmap.Width();
  frame->height = bitmap.Height();
  if ((result = av::av_frame_get_buffer(frame.get(), 0)) < 0) return result;
  // The bitmap holds B, G, R; the encoder takes R, G, B.
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* from = bitmap.ScanLine(y);
    // Rows are found by linesize, not by 3 * width: alignment may pad a row, and ignoring that
    // would skew the picture.
    uint8_t* to = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
    for (int x = 0; x < bitmap.Width(); ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  if ((result = av::avcodec_send_frame(codec.get(), frame.get())) < 0) return result;
  // The null frame tells the encoder that no more input follows, so the loop below drains it to
  // AVERROR_EOF, the normal end, instead of stopping at a request for more input.
  if ((result = av::avcodec_send_frame(codec.get(), nullptr)) < 0) return result;
  while ((result = av::avcodec_receive_packet(codec.get(), packet.get())) == 0) {
    png.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    av::av_packet_unref(packet.get());
  }
  {
    std::lock_guard<std::recursive_mutex> lock(CodecLock());
    codec.reset();
  }
  return result == AVERROR_EOF ? 0 : result;
}

bool WritePngFile(const Bitmap& bitmap, const std::string& fileName) {
  std::string png;
  int result = EncodePng(bitmap, png);
  if (result == 0) {
    // Reached only after a complete encoding, so a failed one writes nothing. The error number
    // becomes a negative library code to share the message below.
    const int error = WriteWholeFile(fileName, png);
    result = error == 0 ? 0 : AVERROR(error);
  }
  if (result < 0) std::fprintf(stderr, "%s\n", LibraryErrorText(fileName, result).c_str());
  return result == 0;
}

}  // namespace zephrion::cli
