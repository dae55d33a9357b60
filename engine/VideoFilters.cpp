/*
 * Builds libavfilter graphs and moves pictures through them: one with the crop, scale and optional
 * description of an output, and one around yadif for single pictures. Both get their ends from the
 * same helper, chain filters onto the source, link the last one to the sink and then configure the
 * graph. Source and Sink point into the graph that FilterGraph owns, so they are cleared before
 * that graph is replaced. A picture goes in as a new reference, which the buffer source takes
 * over, and results are polled from the sink.
 */
#include "engine/VideoFilters.h"

namespace zephrion {
namespace {

// Source and sink of a graph: a "buffer" source taking pictures of the given kind at microsecond times,
// and a "buffersink" delivering only OutputFormat.
int MakeEnds(AVFilterGraph* graph, int width, int height, AVPixelFormat format, AVRational aspect,
             AVPixelFormat outputFormat, AVFilterContext*& source, AVFilterContext*& sink) {
  char args[255];
  // A denominator of 0 or less becomes 1, so an aspect of 0/0 is passed as 0/1, which the library
  // reads as unknown.
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", width, height,
                format, AV_TIME_BASE, aspect.num, aspect.den > 0 ? aspect.den : 1);
  if (av::avfilter_graph_create_filter(&source, av::avfilter_get_by_name("buffer"), "src", args, nullptr, graph) < 0)
    return -1;
  // Only allocated here, unlike the source: the list of accepted pixel formats has to be set
  // before avfilter_init_str.
  sink = av::avfilter_graph_alloc_filter(graph, av::avfilter_get_by_name("buffersink"), "out");
  if (sink == nullptr) return -1;
  if (av::av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t*>(&outputFormat), sizeof outputFormat,
                         AV_OPT_SEARCH_CHILDREN) < 0 ||
      av::avfilter_init_str(sink, nullptr) < 0)
    return -1;
  return 0;
}

// A filter made from Name and Args and linked after Last, which it then replaces.
int Append(AVFilterGraph* graph, const char* name, const char* args, AVFilterContext*& last) {
  AVFilterContext* filter = nullptr;
  if (av::avfilter_graph_create_filter(&filter, av::avfilter_get_by_name(name), nullptr, args, nullptr, graph) < 0 ||
      av::avfilter_link(last, 0, filter, 0) < 0)
    return -1;
  // Moves on only after a successful link; the graph owns the filter either way.
  last = filter;
  return 0;
}

}  // namespace

int TVideoFilterGraph::ConfigureFilters(const TFilterGraphSpec& spec) {
  Source = nullptr;
  Sink = nullptr;
  FilterGraph.reset(av::avfilter_graph_alloc());
  AVFilterGraph* graph = FilterGraph.get();
  if (graph == nullptr) return -1;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  if (MakeEnds(graph, spec.InputWidth, spec.InputHeight, spec.InputFormat, spec.InputAspect, spec.OutputFormat, source,
               sink) < 0)
    return -1;
  AVFilterContext* last = source;
  char args[255];
  // 1920x1080 with bands of 140 at top and bottom leaves 1920x800, and an output of that size gets
  // no scale filter.
  const int croppedWidth = spec.InputWidth - (spec.LeftBand + spec.RightBand);
  const int croppedHeight = spec.InputHeight - (spec.TopBand + spec.BottomBand);
  if (spec.Crop) {
    std::snprintf(args, sizeof args, "%d:%d:%d:%d", croppedWidth, croppedHeight, spec.LeftBand, spec.TopBand);
    if (Append(graph, "crop", args, last) < 0) return -1;
  }
  if (spec.OutputWidth != croppedWidth || spec.OutputHeight != croppedHeight) {
    std::snprintf(args, sizeof args, "%d:%d:sws_flags=%d", spec.OutputWidth, spec.OutputHeight, spec.SwsFlags);
    if (Append(graph, "scale", args, last) < 0) return -1;
  }
  // These options reach the scalers the library inserts itself where pixel formats differ, so they
  // must be in place before the graph is configured. The graph frees the string, hence av_strdup.
  std::snprintf(args, sizeof args, "flags=0x%X", static_cast<unsigned>(spec.SwsFlags));
  graph->scale_sws_opts = av::av_strdup(args);
  if (graph->scale_sws_opts == nullptr) return -1;

  if (!spec.Description.empty()) {
    TFilterInOutPtr outputs(av::avfilter_inout_alloc());
    TFilterInOutPtr inputs(av::avfilter_inout_alloc());
    if (!outputs || !inputs) return -1;
    // The names are seen from the description: the chain built so far is its input "in", and the
    // sink takes its "out".
    outputs->name = av::av_strdup("in");
    outputs->filter_ctx = last;
    outputs->pad_idx = 0;
    inputs->name = av::av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    // The parser takes over both lists and writes back what it left unlinked. The holders let go
    // first, and new ones free the rest on success and failure alike.
    AVFilterInOut* open = inputs.release();
    AVFilterInOut* opened = outputs.release();
    const int parsed = av::avfilter_graph_parse_ptr(graph, spec.Description.c_str(), &open, &opened, nullptr);
    const TFilterInOutPtr restInputs(open);
    const TFilterInOutPtr restOutputs(opened);
    if (parsed < 0) return -1;
  } else if (av::avfilter_link(last, 0, sink, 0) < 0) {
    return -1;
  }
  if (av::avfilter_graph_config(graph, nullptr) < 0) return -1;
  // Set only after everything succeeded, so an earlier return leaves Configured false and Push
  // answering EINVAL.
  Source = source;
  Sink = sink;
  Made = spec;
  return 0;
}

// Asked of the configured sink rather than the spec, so a description that changes the size is
// accounted for.
int TVideoFilterGraph::OutputWidth() const { return Sink != nullptr ? av::av_buffersink_get_w(Sink) : 0; }
int TVideoFilterGraph::OutputHeight() const { return Sink != nullptr ? av::av_buffersink_get_h(Sink) : 0; }
AVRational TVideoFilterGraph::OutputAspect() const {
  return Sink != nullptr ? av::av_buffersink_get_sample_aspect_ratio(Sink) : AVRational{0, 1};
}

int TVideoFilterGraph::Push(const AVFrame* picture, int64_t pts, AVRational aspect) {
  if (Source == nullptr) return AVERROR(EINVAL);
  // The buffer source takes over the reference it is given. A separate one keeps the caller's
  // picture intact and lets time and aspect be set without touching it.
  TFramePtr reference(av::av_frame_alloc());
  if (!reference || av::av_frame_ref(reference.get(), picture) < 0) return AVERROR(ENOMEM);
  reference->pts = pts;
  reference->sample_aspect_ratio = aspect;
  return av::av_buffersrc_add_frame_flags(Source, reference.get(), 0);
}

int TVideoFilterGraph::GetFilteredPicture(AVFrame* picture, int64_t& pts) {
  // A graph that needs more input and one that failed give the same -1, which ends the caller's
  // loop.
  if (Sink == nullptr || av::av_buffersink_get_frame(Sink, picture) < 0) return -1;
  pts = picture->pts;
  return 1;
}

int TDeinterlacer::Build(const AVFrame* input) {
  Source = nullptr;
  Sink = nullptr;
  FilterGraph.reset(av::avfilter_graph_alloc());
  AVFilterGraph* graph = FilterGraph.get();
  if (graph == nullptr) return AVERROR(ENOMEM);
  const auto format = static_cast<AVPixelFormat>(input->format);
  AVFilterContext* last = nullptr;
  // The picture's own format serves both ends, so the output has the format of the input.
  if (MakeEnds(graph, input->width, input->height, format, AVRational{1, 1}, format, Source, Sink) < 0)
    return AVERROR(EINVAL);
  last = Source;
  if (Append(graph, "yadif", nullptr, last) < 0 || av::avfilter_link(last, 0, Sink, 0) < 0 ||
      av::avfilter_graph_config(graph, nullptr) < 0) {
    // Cleared so that the next Deinterlace call builds again instead of using this graph.
    Source = Sink = nullptr;
    return AVERROR(EINVAL);
  }
  Width = input->width;
  Height = input->height;
  Format = input->format;
  // Times are a plain count here and start over with the new graph.
  NextPts = 0;
  return 0;
}

int TDeinterlacer::Deinterlace(const AVFrame* input, AVFrame* output) {
  if (Source == nullptr || input->width != Width || input->height != Height || input->format != Format) {
    const int built = Build(input);
    if (built < 0) return built;
  }
  // yadif gives a picture out once it has seen the next one: the picture goes in twice, and the second
  // output is the picture deinterlaced against its predecessor (against itself for the first).
  TFramePtr reference(av::av_frame_alloc());
  if (!reference) return AVERROR(ENOMEM);
  int result = 0;
  // The first picture goes in at times 0 and 1 and yields one output; the second, at 2 and 3,
  // yields two, of which the first is still the previous picture.
  for (int copy = 0; copy < 2 && result >= 0; ++copy) {
    if (av::av_frame_ref(reference.get(), input) < 0) return AVERROR(ENOMEM);
    reference->pts = NextPts++;
    result = av::av_buffersrc_add_frame_flags(Source, reference.get(), 0);
    av::av_frame_unref(reference.get());
  }
  if (result < 0) return result;
  int received = 0;
  // Drains the sink and keeps the last output, so no older picture is left over for the next call.
  while (av::av_buffersink_get_frame(Sink, reference.get()) >= 0) {
    av::av_frame_unref(output);
    av::av_frame_move_ref(output, reference.get());
    ++received;
  }
  return received > 0 ? 0 : AVERROR(EAGAIN);
}

}  // namespace zephrion
