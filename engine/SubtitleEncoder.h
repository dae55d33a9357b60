// Re-encoding of decoded subtitles for one output stream. DVB subtitles go out twice: the picture, then an
// empty page that clears it when its display time ends.
#pragma once

#include <cstdint>
#include <functional>

#include "media/Av.h"
#include "media/LibraryHolders.h"

namespace zephrion {

inline constexpr int kSubtitleBufferSize = 1048576;

class TSubtitleEncoder {
 public:
  using TWriter = std::function<void(AVPacket* packet)>;

  // Encodes Subtitle (whose packet time Pts is in InputTimeBase) with Encoder and hands each packet, in the
  // time base of the output stream, to Write. A subtitle without a time fails the run with ExitOnError and
  // is logged and skipped otherwise. Raises "Subtitle encoding failed".
  void Encode(AVCodecContext* encoder, AVRational outputTimeBase, int streamIndex, AVSubtitle& subtitle, int64_t pts,
              AVRational inputTimeBase, bool exitOnError, const void* logSender, const TWriter& write);

 private:
  TAvMemoryPtr<uint8_t> Buffer;  // made with the first subtitle and kept
  TPacketPtr Packet;
};

}  // namespace zephrion
