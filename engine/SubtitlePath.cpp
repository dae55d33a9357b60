// Decoded subtitles on their way to the subtitle encoders of the outputs.
#include "engine/Transcoder.h"

namespace zephrion {
namespace {

struct TSubtitleGuard {
  AVSubtitle* Subtitle;
  ~TSubtitleGuard() { av::avsubtitle_free(Subtitle); }
};

}  // namespace

int TTranscoder::DecodeSubtitle(TInputStreamRec& ist, int istIndex, AVPacket* packet) {
  if (packet == nullptr) return 0;
  ist.Pts = ist.NextPts;
  AVSubtitle subtitle{};
  int gotSubtitle = 0;
  if (av::avcodec_decode_subtitle2(ist.Decoder(), &subtitle, &gotSubtitle, packet) < 0) return -1;
  if (gotSubtitle == 0) return 0;
  const TSubtitleGuard guard{&subtitle};
  EmulateRate(ist);
  const int64_t cut = StartCut(ist);
  if (cut != AV_NOPTS_VALUE && ist.Pts < cut) return 0;
  for (TOutputStreamRec& o : OutputStreams) {
    if (o.SourceIndex != istIndex || !o.EncodingNeeded) continue;
    Subtitles.Encode(o.Encoder(), o.Stream->time_base, o.Index, subtitle, packet->pts, ist.Stream->time_base,
                     State.ExitOnError, &Engine, [&](AVPacket* encoded) { WriteFrame(o, encoded); });
  }
  return 0;
}

}  // namespace zephrion
