// The hook side of the video path: pre-processing of decoded pictures (deinterlacing, the input hook or the
// frame hook modules), the filter graph of a filtered output, the output hook and preview of each picture
// about to be encoded, and the statistics line of each encoded picture.
#include "engine/Transcoder.h"
#include "media/FFLog.h"

namespace zephrion {

// Changes the decoded picture in place for the caller: the work is done on HookFrame, and at the
// end frame becomes a reference to it. The logged failures leave through a return, so decoding
// goes on without the hooks for that picture.
void TTranscoder::PreprocessVideoFrame(TInputStreamRec& ist, AVFrame* frame) {
  ++ist.DecodedFrameCount;
  const int64_t pts = ist.Pts;
  TVideoHooks& hooks = Engine.Hooks;
  if (!State.Deinterlace && !hooks.VideoHookHandler && !State.UsingVideoHook) return;

  // The working picture: a copy the hooks may change, deinterlaced when asked.
  if (!HookFrame) HookFrame.reset(av::av_frame_alloc());
  AVFrame* working = HookFrame.get();
  if (working == nullptr) {
    GetLogger().Log(&Engine, llError, "hook buf malloc error.");
    return;
  }
  if (State.Deinterlace) {
    // The hooks draw straight into the planes, so buffers shared with the yadif graph must become
    // private first. If deinterlacing fails, the hooks still run on the decoded picture itself.
    if (Deinterlacer.Deinterlace(frame, working) < 0 || av::av_frame_make_writable(working) < 0) {
      GetLogger().Log(&Engine, llError, "Deinterlacing failed.");
      working = av::av_frame_make_writable(frame) >= 0 ? frame : nullptr;
    }
  } else {
    // Buffers are allocated only when size or format changes. A failed allocation leaves data[0]
    // null, which the check below catches.
    if (working->width != frame->width || working->height != frame->height || working->format != frame->format) {
      av::av_frame_unref(working);
      working->format = frame->format;
      working->width = frame->width;
      working->height = frame->height;
      if (av::av_frame_get_buffer(working, 0) < 0) av::av_frame_unref(working);
    }
    // The previous picture was handed on as a reference to these same buffers. If one is still
    // held, make_writable gives new buffers instead of overwriting it.
    if (working->data[0] == nullptr || av::av_frame_make_writable(working) < 0 || av::av_frame_copy(working, frame) < 0)
      working = nullptr;
  }
  if (working == nullptr) {
    GetLogger().Log(&Engine, llError, "hook buf malloc error.");
    return;
  }

  const auto format = static_cast<AVPixelFormat>(working->format);
  // The input hook goes before the frame hook modules. CallVideoHook may clear the handler, and
  // from the next picture on the modules take over if they are in use. bitmapReady is not needed
  // afterwards, as the preview works with the other converter.
  if (hooks.VideoHookHandler) {
    bool bitmapReady = false;
    hooks.CallVideoHook(hooks.VideoHookHandler, hooks.InputHookConverter(), PictureOf(*working), format, working->width,
                        working->height, ist.DecodedFrameCount, pts, bitmapReady);
  } else if (State.UsingVideoHook) {
    TFrameHookPicture picture{};
    for (int plane = 0; plane < 4; ++plane) {
      picture.Data[plane] = working->data[plane];
      picture.Linesize[plane] = working->linesize[plane];
    }
    FrameHookProcess(Engine.FrameHooks, picture, format, working->width, working->height, pts);
  }
  // The outputs read the working picture.
  if (working != frame) {
    // Time and other properties must be copied before frame is emptied; after deinterlacing this
    // also replaces the counted time with the real one.
    av::av_frame_copy_props(working, frame);
    av::av_frame_unref(frame);
    // frame is already empty here, so there is no picture to fall back on and the failure is
    // thrown.
    if (av::av_frame_ref(frame, working) < 0) throw FFmpegException("hook buf malloc error.");
  }
}

// The encoder's size is first the target of the scale filter and then replaced by what the graph
// really delivers, since the description may change it.
int TTranscoder::ConfigureFilters(TInputStreamRec& ist, TOutputStreamRec& o) {
  const AVCodecContext* dec = ist.Decoder();
  AVCodecContext* enc = o.Encoder();
  TFilterGraphSpec spec;
  spec.InputWidth = dec->width;
  spec.InputHeight = dec->height;
  spec.InputFormat = dec->pix_fmt;
  spec.InputAspect = dec->sample_aspect_ratio;
  spec.Crop = o.VideoCrop;
  spec.TopBand = o.TopBand;
  spec.BottomBand = o.BottomBand;
  spec.LeftBand = o.LeftBand;
  spec.RightBand = o.RightBand;
  spec.OutputWidth = enc->width;
  spec.OutputHeight = enc->height;
  spec.OutputFormat = enc->pix_fmt;
  // State.SwsFlags stays in effect if the option cannot be read.
  int64_t flags = State.SwsFlags;
  av::av_opt_get_int(Engine.LibraryOptionContexts().Scaler(), "sws_flags", 0, &flags);
  spec.SwsFlags = static_cast<int>(flags);
  spec.Description = State.VideoFilters;
  if (FilterGraph.ConfigureFilters(spec) < 0) return -1;
  // Kept as the original measure for RemakeFilters, while the graph's own Spec follows each
  // remake.
  FilterSpec = spec;
  enc->width = FilterGraph.OutputWidth();
  enc->height = FilterGraph.OutputHeight();
  FilteredInput = o.SourceIndex;
  return 0;
}

void TTranscoder::DeliverFiltered(TInputStreamRec& ist, int istIndex, AVFrame* frame) {
  if (!FilteredPicture) {
    FilteredPicture.reset(av::av_frame_alloc());
    if (!FilteredPicture) throw FFmpegException("av_mallocz fail");
  }
  const TFilterGraphSpec& made = FilterGraph.Spec();
  if (frame->width != made.InputWidth || frame->height != made.InputHeight || frame->format != made.InputFormat)
    RemakeFilters(frame);
  if (FilterGraph.Push(frame, ist.Pts, ist.Decoder()->sample_aspect_ratio) < 0) return;
  int64_t pts = 0;
  // One picture in may give none, one or several out, depending on the filters.
  while (FilterGraph.GetFilteredPicture(FilteredPicture.get(), pts) == 1) {
    // EncodeVideo takes its time from the input stream's Pts and not from the picture, so the
    // graph's time is put there first.
    ist.Pts = pts;
    EncodeDecoded(ist, istIndex, FilteredPicture.get());
    av::av_frame_unref(FilteredPicture.get());
  }
}

// Pictures of another size or format than the graph was made for: it is made again for them, with the crop
// bands in proportion and a scaler to the size it delivered so far.
void TTranscoder::RemakeFilters(const AVFrame* frame) {
  // Read before ConfigureFilters, which frees the old graph.
  const int width = FilterGraph.OutputWidth();
  const int height = FilterGraph.OutputHeight();
  // Starting from FilterSpec keeps rounding from adding up. A band of 10 at height 1080 becomes 6
  // at 720; going back, it is 10 again, whereas working from the 6 would give 8.
  TFilterGraphSpec spec = FilterSpec;
  spec.InputWidth = frame->width;
  spec.InputHeight = frame->height;
  spec.InputFormat = static_cast<AVPixelFormat>(frame->format);
  spec.TopBand = ProportionalBand(frame->height, FilterSpec.TopBand, FilterSpec.InputHeight);
  spec.BottomBand = ProportionalBand(frame->height, FilterSpec.BottomBand, FilterSpec.InputHeight);
  spec.LeftBand = ProportionalBand(frame->width, FilterSpec.LeftBand, FilterSpec.InputWidth);
  spec.RightBand = ProportionalBand(frame->width, FilterSpec.RightBand, FilterSpec.InputWidth);
  // The encoder keeps its size, so a graph that now delivers another one cannot be used.
  if (FilterGraph.ConfigureFilters(spec) < 0 || FilterGraph.OutputWidth() != width ||
      FilterGraph.OutputHeight() != height)
    throw FFmpegException("Error opening filters!");
}

AVFrame* TTranscoder::OfferToHooks(TOutputStreamRec& o, AVFrame* final) {
  TVideoHooks& hooks = Engine.Hooks;
  const int flags = hooks.PreviewFlags();
  // Without a hook or preview the picture goes to the encoder uncopied.
  if (!hooks.PostHookHandler && flags == 0) return final;
  const AVCodecContext* enc = o.Encoder();
  // FrameNumber is raised after encoding, so the hooks count from 1. The position is in
  // microseconds: SyncOpts 50 at a time base of 1/25 gives 2000000.
  const int frameNumber = o.FrameNumber + 1;
  const int64_t position = av::av_rescale_q(o.SyncOpts, enc->time_base, AV_TIME_BASE_Q);
  bool bitmapReady = false;
  AVFrame* picture = final;
  // The hook comes first so that the preview shows its drawing, and bitmapReady tells whether its
  // bitmap can be reused for that.
  if (hooks.PostHookHandler) picture = hooks.OutputHook(final, frameNumber, position, bitmapReady);
  if (flags != 0)
    hooks.Preview(PictureOf(*picture), static_cast<AVPixelFormat>(picture->format), picture->width, picture->height,
                  frameNumber, position, bitmapReady, Run.PreviewIntervalUs);
  return picture;
}

// Streams of other kinds leave without a line. The values are those of the stream and encoder at
// the time of the call.
void TTranscoder::WriteVideoStats(TOutputStreamRec& o, int frameSize) {
  if (o.Kind() != AVMEDIA_TYPE_VIDEO) return;
  const AVCodecContext* enc = o.Encoder();
  TVideoStatsLine line;
  line.FrameNumber = o.FrameNumber;
  line.Quality = o.CodedQuality;
  line.PictType = o.CodedPictType;
  line.Psnr = (enc->flags & AV_CODEC_FLAG_PSNR) != 0;
  line.LumaError = o.CodedError[0];
  line.Width = enc->width;
  line.Height = enc->height;
  line.FrameSize = frameSize;
  line.SyncOpts = o.SyncOpts;
  line.TimeBase = enc->time_base;
  line.VideoSize = Counters.VideoSize;
  Engine.VideoStats.Write(State.VStatsFileName, line);
}

}  // namespace zephrion
