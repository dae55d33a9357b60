/*
 * Sends each picture through a filter graph of source, subtitle filter and sink, and puts the
 * result back into the caller's frame. Draw has Build make the graph for the first picture and
 * again when size or format changes. A failed Build leaves its reason in Failure, and Draw then
 * turns away further pictures of the same kind without trying again; a different size or format
 * clears it for a new attempt.
 */
#include "play/TextSubtitleOverlay.h"

#include <cstdio>

#include "media/LibraryErrors.h"

namespace zephrion {

bool TTextSubtitleOverlay::Build(const AVFrame& frame, AVRational timeBase) {
  // Both pointers belong to the graph that the reset below frees. They are set again only after
  // every step has succeeded, so a failed build leaves them null.
  Source = nullptr;
  Sink = nullptr;
  Width = frame.width;
  Height = frame.height;
  Format = frame.format;
  Graph.reset(av::avfilter_graph_alloc());
  AVFilterGraph* graph = Graph.get();
  const AVFilter* subtitles = av::avfilter_get_by_name("subtitles");
  if (graph == nullptr || subtitles == nullptr) {
    Failure = "the media libraries have no subtitle filter";
    return false;
  }
  char args[160];
  // An unknown aspect, such as 0/1, is passed on as square pixels, 1/1.
  const AVRational aspect = frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame.width,
                frame.height, frame.format, timeBase.num, timeBase.den, aspect.num, aspect.den);
  AVFilterContext* source = nullptr;
  if (av::avfilter_graph_create_filter(&source, av::avfilter_get_by_name("buffer"), "src", args, nullptr, graph) < 0) {
    Failure = "cannot take pictures of this kind";
    return false;
  }
  // The file's name goes in as an option value, so no character of it needs escaping.
  AVFilterContext* text = av::avfilter_graph_alloc_filter(graph, subtitles, "subtitles");
  if (text == nullptr || av::av_opt_set(text, "filename", File.c_str(), AV_OPT_SEARCH_CHILDREN) < 0 ||
      av::av_opt_set_int(text, "stream_index", Track, AV_OPT_SEARCH_CHILDREN) < 0) {
    Failure = "cannot set up the subtitle filter";
    return false;
  }
  // The filter opens the file here, so one that cannot be read fails at this point. Its options
  // have to be set before this call.
  if (const int result = av::avfilter_init_str(text, nullptr); result < 0) {
    Failure = LibraryErrorText(File, result);
    return false;
  }
  AVFilterContext* sink = av::avfilter_graph_alloc_filter(graph, av::avfilter_get_by_name("buffersink"), "out");
  const auto format = static_cast<AVPixelFormat>(frame.format);
  // The sink accepts only the incoming pixel format, so the picture comes back in the format it
  // went in with.
  if (sink == nullptr ||
      av::av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t*>(&format), sizeof format,
                         AV_OPT_SEARCH_CHILDREN) < 0 ||
      av::avfilter_init_str(sink, nullptr) < 0 || av::avfilter_link(source, 0, text, 0) < 0 ||
      av::avfilter_link(text, 0, sink, 0) < 0 || av::avfilter_graph_config(graph, nullptr) < 0) {
    Failure = "cannot link the subtitle filter";
    return false;
  }
  Source = source;
  Sink = sink;
  return true;
}

bool TTextSubtitleOverlay::Draw(AVFrame& frame, AVRational timeBase) {
  const bool changed = frame.width != Width || frame.height != Height || frame.format != Format;
  if (!Failure.empty() && !changed) return false;
  if (Source == nullptr || changed) {
    Failure.clear();
    if (!Build(frame, timeBase)) return false;
  }
  if (!Filtered) Filtered.reset(av::av_frame_alloc());
  // The graph gets a second reference, so the caller's frame stays intact if a step fails.
  TFramePtr input(av::av_frame_alloc());
  if (!Filtered || !input || av::av_frame_ref(input.get(), &frame) < 0) return false;
  input->pts = frame.best_effort_timestamp;
  if (av::av_buffersrc_add_frame_flags(Source, input.get(), 0) < 0 ||
      av::av_buffersink_get_frame(Sink, Filtered.get()) < 0)
    return false;
  // The picture keeps its own times and place for the player.
  Filtered->best_effort_timestamp = frame.best_effort_timestamp;
  Filtered->pkt_pos = frame.pkt_pos;
  Filtered->pkt_duration = frame.pkt_duration;
  Filtered->repeat_pict = frame.repeat_pict;
  // av_frame_move_ref does not release what its destination holds, hence the unref first. It
  // leaves Filtered empty for the next picture.
  av::av_frame_unref(&frame);
  av::av_frame_move_ref(&frame, Filtered.get());
  return true;
}

}  // namespace zephrion
