// Decoded subtitles on their way to the subtitle encoders of the outputs, and the picture subtitles burnt
// into the video.
#include <algorithm>

#include "engine/Transcoder.h"

namespace zephrion {
namespace {

// Frees the decoded rectangles on each way out of DecodeSubtitle, also when an encoder or the
// writer throws.
struct TSubtitleGuard {
  AVSubtitle* Subtitle;
  ~TSubtitleGuard() { av::avsubtitle_free(Subtitle); }
};

}  // namespace

// Returns -1 when the decoder fails and 0 otherwise, also for a packet that yields no subtitle. A
// null packet, the end of the stream, is ignored.
int TTranscoder::DecodeSubtitle(TInputStreamRec& ist, int istIndex, AVPacket* packet) {
  if (packet == nullptr) return 0;
  ist.Pts = ist.NextPts;
  AVSubtitle subtitle{};
  int gotSubtitle = 0;
  if (av::avcodec_decode_subtitle2(ist.Decoder(), &subtitle, &gotSubtitle, packet) < 0) return -1;
  if (gotSubtitle == 0) return 0;
  const TSubtitleGuard guard{&subtitle};
  // An event that began before the clip's start may still be on screen after it.
  if (istIndex == BurntSubtitleInput) {
    // The packet's own time is preferred; the stream's running clock only stands in when the
    // packet has none.
    const int64_t time =
        packet->pts != AV_NOPTS_VALUE ? av::av_rescale_q(packet->pts, ist.Stream->time_base, AV_TIME_BASE_Q) : ist.Pts;
    const AVCodecContext* dec = ist.Decoder();
    const AVCodecContext* video = BurntVideoDecoder();
    Burner.Add(subtitle, time, dec->width, dec->height, video->width, video->height);
  }
  EmulateRate(ist);
  const int64_t cut = StartCut(ist);
  // The cut applies to the encoders alone: the burner was given the event above, before this test.
  if (cut != AV_NOPTS_VALUE && ist.Pts < cut) return 0;
  for (TOutputStreamRec& o : OutputStreams) {
    if (o.SourceIndex != istIndex || !o.EncodingNeeded) continue;
    Subtitles.Encode(o.Encoder(), o.Stream->time_base, o.Index, subtitle, packet->pts, ist.Stream->time_base,
                     State.ExitOnError, &Engine, [&](AVPacket* encoded) { WriteFrame(o, encoded); });
  }
  return 0;
}

// Needs the streams mapped and must run before OpenDecoders, which opens only inputs marked
// DecodingNeeded. BurntSubtitleInput is set last, once the stream has passed the checks.
void TTranscoder::PrepareSubtitleBurn() {
  const int stream = State.BurnSubtitleStream;
  if (stream < 0) return;
  if (InputFileRecs.empty() || stream >= InputFileRecs[0].StreamCount)
    RaiseFmt("Could not find input stream #0.%d", stream);
  const int index = InputFileRecs[0].FirstStream + stream;
  TInputStreamRec& ist = InputStreams[index];
  const AVCodecParameters* parameters = ist.Stream->codecpar;
  const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get(parameters->codec_id);
  if (parameters->codec_type != AVMEDIA_TYPE_SUBTITLE || descriptor == nullptr ||
      (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) == 0)
    RaiseFmt("Input stream #0.%d holds no picture subtitles to burn", stream);
  // Only pictures that are encoded again can take them.
  const bool encodedVideo = std::any_of(OutputStreams.begin(), OutputStreams.end(), [](const TOutputStreamRec& o) {
    return o.Kind() == AVMEDIA_TYPE_VIDEO && !o.IsCopy();
  });
  if (!encodedVideo) return;
  ist.Discard = false;
  ist.DecodingNeeded = true;
  // The demuxer drops the packets of a stream set to AVDISCARD_ALL, so nothing would reach the
  // decoder.
  if (ist.Stream->discard == AVDISCARD_ALL) ist.Stream->discard = AVDISCARD_DEFAULT;
  BurntSubtitleInput = index;
}

// The first video output that is encoded decides whose picture size the subtitles are scaled to.
const AVCodecContext* TTranscoder::BurntVideoDecoder() const {
  for (const TOutputStreamRec& o : OutputStreams)
    if (o.Kind() == AVMEDIA_TYPE_VIDEO && !o.IsCopy()) return InputStreams[o.SourceIndex].Decoder();
  throw FFmpegException("Internal error: no video output for the burnt subtitles");
}

// Returns the frame itself when no event is shown, otherwise BurntPicture, which is valid until
// the next call replaces its contents.
AVFrame* TTranscoder::WithBurntSubtitle(const TInputStreamRec& ist, int istIndex, AVFrame* frame) {
  if (!Burner.Showing(ist.Pts)) return frame;
  if (!BurntPicture) BurntPicture.reset(av::av_frame_alloc());
  if (!BurntPicture) throw FFmpegException("av_mallocz fail");
  av::av_frame_unref(BurntPicture.get());
  // The new reference shares its pixels with the frame, which the decoder may still predict from;
  // making it writable copies them before the blend.
  if (av::av_frame_ref(BurntPicture.get(), frame) < 0 || av::av_frame_make_writable(BurntPicture.get()) < 0)
    throw FFmpegException("av_mallocz fail");
  // The subtitle stays inside what the crop keeps of the picture.
  TKeptArea kept{0, 0, frame->width, frame->height};
  for (const TOutputStreamRec& o : OutputStreams)
    if (o.SourceIndex == istIndex && o.Kind() == AVMEDIA_TYPE_VIDEO && o.VideoCrop) {
      // The first cropping output of this input decides. Bands of 140 at top and bottom of a
      // 1920x1080 picture keep rows 140 to 939.
      kept = {o.LeftBand, o.TopBand, frame->width - o.RightBand, frame->height - o.BottomBand};
      break;
    }
  Burner.Burn(*BurntPicture, ist.Pts, kept);
  return BurntPicture.get();
}

}  // namespace zephrion
