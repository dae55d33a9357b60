// Decoded pictures on their way to an encoder: frame-rate synchronisation (duplicates and drops), the crop
// by pointer shift, scaling into the reused picture, and the encoding of each output frame.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Transcoder.h"
#include "media/FFLog.h"

namespace zephrion {

int ProportionalBand(int size, int band, int whole) {
  const int64_t value = static_cast<int64_t>(size) * band / whole & ~1LL;
  if (value < 0 || value > INT_MAX) throw FFmpegException("Internal error: crop band out of range");
  return static_cast<int>(value);
}

bool TTranscoder::PicturesFillGaps(const TOutputStreamRec& o) const {
  const int method = State.VideoSyncMethod;
  if (method == 0) return false;
  return !(method == 2 || (method < 0 && (o.Format->oformat->flags & AVFMT_VARIABLE_FPS)));
}

// How many output frames the picture becomes; with method 0 every picture is one frame at its own time.
int TTranscoder::VideoFrameCount(TOutputStreamRec& o, double syncIpts) {
  const int method = State.VideoSyncMethod;
  if (method == 0) {
    o.SyncOpts = llrint(syncIpts);
    return 1;
  }
  int count = 1;
  const double delta = syncIpts - static_cast<double>(o.SyncOpts);
  const bool variableRate = !PicturesFillGaps(o);
  // A picture that claims a time past the output's limit has a damaged time: it follows the one before, and
  // no gap is left or filled with repeated pictures for it. Repeats never fill beyond the limit either.
  const int64_t limitUs = OutputLimitUs();
  const double limit =
      limitUs == INT64_MAX ? 1e18 : static_cast<double>(limitUs) / AV_TIME_BASE / av_q2d(o.Encoder()->time_base);
  const bool pastLimit = syncIpts > limit;
  if (pastLimit) NoteTimePastContent(InputStreams[o.SourceIndex]);
  if (delta < -1.1) {
    count = 0;
  } else if (variableRate) {
    if (delta <= -0.6)
      count = 0;
    else if (delta > 0.6 && !pastLimit)
      o.SyncOpts = llrint(syncIpts);
  } else if (delta > 1.1) {
    count = pastLimit ? 1 : static_cast<int>(llrint(std::max(1.0, std::min(delta, limit - o.SyncOpts))));
  }
  if (count == 0) {
    ++Counters.DropFrameCount;
    Counters.DupDropChanged = true;
    if (State.Verbose > 2) GetLogger().Log(&Engine, llVerbose, "*** drop!");
  } else if (count > 1) {
    Counters.DupFrameCount += count - 1;
    Counters.DupDropChanged = true;
    if (State.Verbose > 2) GetLogger().LogFmt(&Engine, llVerbose, "*** %d dup!", count - 1);
  }
  return count;
}

// The decoded picture seen through the crop bands: a new reference with shifted plane pointers, no copy.
AVFrame* TTranscoder::CropPicture(TOutputStreamRec& o, AVFrame* decoded) {
  if (!o.CropView) o.CropView.reset(av::av_frame_alloc());
  AVFrame* view = o.CropView.get();
  if (view == nullptr) return nullptr;
  av::av_frame_unref(view);
  if (av::av_frame_ref(view, decoded) < 0) return nullptr;
  view->crop_top = static_cast<size_t>(o.TopBand);
  view->crop_bottom = static_cast<size_t>(o.BottomBand);
  view->crop_left = static_cast<size_t>(o.LeftBand);
  view->crop_right = static_cast<size_t>(o.RightBand);
  if (av::av_frame_apply_cropping(view, AV_FRAME_CROP_UNALIGNED) < 0) return nullptr;
  return view;
}

// Scales the formatted picture into the output's picture, first remaking the scaler (and the crop bands,
// in proportion) when the decoded size or format changed.
AVFrame* TTranscoder::ScalePicture(TOutputStreamRec& o, AVFrame* decoded, AVFrame* formatted, bool changed) {
  const AVCodecContext* enc = o.Encoder();
  if (changed) {
    o.TopBand = ProportionalBand(decoded->height, o.OriginalTopBand, o.OriginalHeight);
    o.BottomBand = ProportionalBand(decoded->height, o.OriginalBottomBand, o.OriginalHeight);
    o.LeftBand = ProportionalBand(decoded->width, o.OriginalLeftBand, o.OriginalWidth);
    o.RightBand = ProportionalBand(decoded->width, o.OriginalRightBand, o.OriginalWidth);
    if (o.VideoCrop)
      GetLogger().LogFmt(&Engine, llVerbose, "Crop bands for %dx%d: top %d, bottom %d, left %d, right %d",
                         decoded->width, decoded->height, o.TopBand, o.BottomBand, o.LeftBand, o.RightBand);
    o.ResampleHeight = decoded->height - (o.TopBand + o.BottomBand);
    o.ResampleWidth = decoded->width - (o.LeftBand + o.RightBand);
    o.ResamplePixFmt = decoded->format;
    o.ScalerCtx.reset();
    int64_t flags = State.SwsFlags;
    av::av_opt_get_int(Engine.LibraryOptionContexts().Scaler(), "sws_flags", 0, &flags);
    State.SwsFlags = static_cast<int>(flags);
    o.ScalerCtx.reset(av::sws_getContext(o.ResampleWidth, o.ResampleHeight,
                                         static_cast<AVPixelFormat>(o.ResamplePixFmt), enc->width, enc->height,
                                         enc->pix_fmt, State.SwsFlags, nullptr, nullptr, nullptr));
    if (!o.ScalerCtx) throw FFmpegException("Cannot get resampling context");
    // The view follows the new bands.
    if (o.VideoCrop) {
      formatted = CropPicture(o, decoded);
      if (formatted == nullptr) throw FFmpegException("error cropping picture");
    }
  }
  AVFrame* picture = o.PictTmp.get();
  if (av::av_frame_make_writable(picture) < 0) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  av::sws_scale(o.ScalerCtx.get(), formatted->data, formatted->linesize, 0, o.ResampleHeight, picture->data,
                picture->linesize);
  return picture;
}

// The output keeps the size it was set up with, so pictures of another size are scaled to it from now on.
void TTranscoder::StartScaling(TOutputStreamRec& o, const TInputStreamRec& ist) {
  const AVCodecContext* enc = o.Encoder();
  if (!State.UseFilters) {
    AllocateScaledPicture(o);
    // The size the crop bands were given for: the one the stream had so far.
    o.OriginalWidth = o.ResampleWidth + o.LeftBand + o.RightBand;
    o.OriginalHeight = o.ResampleHeight + o.TopBand + o.BottomBand;
  }
  o.VideoResample = true;
  GetLogger().LogFmt(&Engine, llWarning,
                     "Input Stream #%d.%d: pictures of other sizes are scaled to %dx%d, the size of the output",
                     ist.FileIndex, ist.Index, enc->width, enc->height);
}

void TTranscoder::AllocateScaledPicture(TOutputStreamRec& o) {
  const AVCodecContext* enc = o.Encoder();
  o.PictTmp.reset(av::av_frame_alloc());
  if (!o.PictTmp) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
  o.PictTmp->width = enc->width;
  o.PictTmp->height = enc->height;
  o.PictTmp->format = enc->pix_fmt;
  if (av::av_frame_get_buffer(o.PictTmp.get(), 0) < 0)
    throw FFmpegException("Cannot allocate temp picture, check pix fmt");
}

// The picture at output position Position (in Base units) is the first at or after the forced key frame's
// time.
bool TTranscoder::IsForcedKeyFrame(int64_t position, AVRational base) const {
  if (State.ForcedKeyFrameTime == INT64_MIN) return false;
  const auto at = [base](int64_t units) { return av::av_rescale_q(units, base, AV_TIME_BASE_Q); };
  return at(position) >= State.ForcedKeyFrameTime && (position == 0 || at(position - 1) < State.ForcedKeyFrameTime);
}

int TTranscoder::EncodeVideo(TOutputStreamRec& o, TInputStreamRec& ist, AVFrame* decoded) {
  AVCodecContext* enc = o.Encoder();
  const double syncIpts = static_cast<double>(o.SyncIst->Pts - State.StartTime) / 1000000 / av_q2d(enc->time_base);
  int count = VideoFrameCount(o, syncIpts);
  count = std::min(count, State.MaxFrames[flVideo] - o.FrameNumber);
  if (count <= 0) return 0;

  // A filtered picture has the graph's size: the decoder tells the input's.
  const AVCodecContext* dec = ist.Decoder();
  const int inputWidth = State.UseFilters ? dec->width : decoded->width;
  const int inputHeight = State.UseFilters ? dec->height : decoded->height;
  const int inputFormat = State.UseFilters ? dec->pix_fmt : decoded->format;
  const bool changed = inputHeight - (o.TopBand + o.BottomBand) != o.ResampleHeight ||
                       inputWidth - (o.LeftBand + o.RightBand) != o.ResampleWidth || inputFormat != o.ResamplePixFmt;
  if (changed) {
    const char* formatName = av::av_get_pix_fmt_name(static_cast<AVPixelFormat>(inputFormat));
    GetLogger().LogFmt(&Engine, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex,
                       ist.Index, inputWidth, inputHeight, formatName != nullptr ? formatName : "none");
    if (!o.VideoResample) StartScaling(o, ist);
    // A filter graph is made again for the new pictures (DeliverFiltered): only the size is noted here.
    if (State.UseFilters) {
      o.ResampleWidth = inputWidth - (o.LeftBand + o.RightBand);
      o.ResampleHeight = inputHeight - (o.TopBand + o.BottomBand);
      o.ResamplePixFmt = inputFormat;
    }
  }
  // A picture of a new size is cropped with its own bands when the scaler is made for it.
  const bool scaled = !State.UseFilters && o.VideoResample;
  AVFrame* formatted = decoded;
  if (!State.UseFilters && o.VideoCrop && !(scaled && changed)) {
    formatted = CropPicture(o, decoded);
    if (formatted == nullptr) {
      if (State.ExitOnError) throw FFmpegException("error cropping picture");
      GetLogger().Log(&Engine, llError, "error cropping picture");
      return 0;
    }
  }
  AVFrame* final = scaled ? ScalePicture(o, decoded, formatted, changed) : formatted;

  int size = 0;
  for (int i = 0; i < count; ++i) {
    if (Run.Stopping) break;
    Run.PauseGate.Pass();
    final->pts = o.SyncOpts;
    final->quality = State.SameQuality ? ist.Quality : enc->global_quality;
    if (State.MeThreshold == 0) final->pict_type = AV_PICTURE_TYPE_NONE;
    if (IsForcedKeyFrame(o.SyncOpts, enc->time_base)) final->pict_type = AV_PICTURE_TYPE_I;
    final->interlaced_frame = decoded->interlaced_frame;
    if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
      final->top_field_first = State.TopFieldFirst == -1 ? decoded->top_field_first : State.TopFieldFirst;
    if (av::avcodec_send_frame(enc, OfferToHooks(o, final)) < 0) throw FFmpegException("Video encoding failed");
    const int written = ReceivePackets(o, "Video encoding failed");
    if (written > 0) size = written;
    ++o.SyncOpts;
    ++o.FrameNumber;
  }
  return size;
}

}  // namespace zephrion
