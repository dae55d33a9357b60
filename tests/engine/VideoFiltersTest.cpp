// The filter graph of a filtered output and the deinterlacer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/VideoFilters.h"
#include "tests/engine/EngineTestSupport.h"

namespace zephrion::test {
namespace {

// Runs pictures through TVideoFilterGraph and TDeinterlacer and checks size, format, aspect and
// sample values of what comes out. A graph test fills a TFilterGraphSpec, calls ConfigureFilters,
// then Push, then GetFilteredPicture, in that order. The deinterlacer needs no configuring call
// and takes its size from the picture. Picture paints luma 16, or 16 and 235 on alternate lines,
// over neutral chroma, so a test can tell from one sample whether lines were kept, blended or
// remade.
TFramePtr Picture(int width, int height, AVPixelFormat format, bool striped) {
  TFramePtr frame(av::av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  EXPECT_GE(av::av_frame_get_buffer(frame.get(), 0), 0);
  for (int row = 0; row < height; ++row)
    std::memset(frame->data[0] + row * frame->linesize[0], striped && row % 2 ? 235 : 16, width);
  for (int plane = 1; plane < 3; ++plane)
    std::memset(frame->data[plane], 128, static_cast<size_t>(frame->linesize[plane]) * ((height + 1) / 2));
  return frame;
}

// Compares the filter type, such as "scale", not the name of the instance in the graph, and gives
// the first match or null.
const AVFilterContext* FilterOf(const AVFilterGraph* graph, const char* name) {
  for (unsigned i = 0; i < graph->nb_filters; ++i)
    if (std::strcmp(graph->filters[i]->filter->name, name) == 0) return graph->filters[i];
  return nullptr;
}

// A valid starting point with square pixels that halves both sides; tests change single fields
// before they configure a graph.
TFilterGraphSpec Spec640To320(const std::string& description) {
  TFilterGraphSpec spec;
  spec.InputWidth = 640;
  spec.InputHeight = 480;
  spec.InputFormat = AV_PIX_FMT_YUV420P;
  spec.InputAspect = {1, 1};
  spec.OutputWidth = 320;
  spec.OutputHeight = 240;
  spec.OutputFormat = AV_PIX_FMT_YUV420P;
  spec.Description = description;
  return spec;
}

TEST(VideoFiltersTest, GraphScalesAppliesTheDescriptionAndReportsTheSizeItDelivers) {
  struct TCase {
    std::string Description;
    int Width;
    int Height;
    AVRational Aspect;
  };
  // The crop case shows that the description runs after the scaler: run before it, the result
  // would be scaled back to 320x240. The delivered size can therefore differ from the one in the
  // spec, and has to be read from the graph.
  const TCase cases[] = {
      {"", 320, 240, {1, 1}},
      {"null", 320, 240, {1, 1}},
      {"crop=160:120", 160, 120, {1, 1}},
      {"setsar=2/1", 320, 240, {2, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Description);
    TVideoFilterGraph graph;
    ASSERT_EQ(graph.ConfigureFilters(Spec640To320(c.Description)), 0);
    EXPECT_EQ(graph.OutputWidth(), c.Width);
    EXPECT_EQ(graph.OutputHeight(), c.Height);
    EXPECT_NE(FilterOf(graph.Graph(), "scale"), nullptr);
    // The spec leaves SwsFlags alone here, so this is the default, written in hexadecimal: 4 is
    // SWS_BICUBIC.
    EXPECT_STREQ(graph.Graph()->scale_sws_opts, "flags=0x4");

    TFramePtr input = Picture(640, 480, AV_PIX_FMT_YUV420P, false);
    ASSERT_GE(graph.Push(input.get(), 40000, {1, 1}), 0);
    TFramePtr output(av::av_frame_alloc());
    int64_t pts = 0;
    // 1 means that a picture was delivered.
    ASSERT_EQ(graph.GetFilteredPicture(output.get(), pts), 1);
    EXPECT_EQ(pts, 40000);
    EXPECT_EQ(output->width, c.Width);
    EXPECT_EQ(output->format, AV_PIX_FMT_YUV420P);
    // av_cmp_q compares by value and gives 0 for equal ratios, even if they are written with
    // different terms.
    EXPECT_EQ(av_cmp_q(output->sample_aspect_ratio, c.Aspect), 0);
    EXPECT_EQ(av_cmp_q(graph.OutputAspect(), c.Aspect), 0);
    // One picture in gives one picture out, so a second request finds nothing and returns -1.
    EXPECT_EQ(graph.GetFilteredPicture(output.get(), pts), -1);
  }
}

TEST(VideoFiltersTest, ScalerFlagsReachTheScaleFilter) {
  // Halving a picture of alternating lines: point sampling keeps one kind of line, bicubic blends them.
  struct TCase {
    int Flags;
    bool Blended;
  };
  for (const TCase c : {TCase{SWS_POINT, false}, TCase{SWS_BICUBIC, true}}) {
    SCOPED_TRACE(c.Flags);
    TFilterGraphSpec spec = Spec640To320("");
    spec.SwsFlags = c.Flags;
    TVideoFilterGraph graph;
    ASSERT_EQ(graph.ConfigureFilters(spec), 0);
    TFramePtr input = Picture(640, 480, AV_PIX_FMT_YUV420P, true);
    ASSERT_GE(graph.Push(input.get(), 0, {1, 1}), 0);
    TFramePtr output(av::av_frame_alloc());
    int64_t pts = 0;
    ASSERT_EQ(graph.GetFilteredPicture(output.get(), pts), 1);
    // A sample from the middle of the picture, away from edges where the scaler has fewer
    // neighbours to work with.
    const int value = output->data[0][100 * output->linesize[0] + 160];
    // Point sampling leaves a value near 16 or 235, both outside the range; an even mix of the two
    // is about 125, well inside it.
    EXPECT_EQ(value > 60 && value < 190, c.Blended) << value;
  }
}

TEST(VideoFiltersTest, CropTakesTheBandsOffAndTheSinkDeliversTheEncoderFormat) {
  // The bands leave 480 - 16 - 16 = 448 lines, the same as the output height, so no line is scaled
  // and row 16 of the input becomes row 0 of the output.
  TFilterGraphSpec spec = Spec640To320("");
  spec.Crop = true;
  spec.TopBand = 16;
  spec.BottomBand = 16;
  spec.OutputWidth = 640;
  spec.OutputHeight = 448;
  spec.OutputFormat = AV_PIX_FMT_GRAY8;
  TVideoFilterGraph graph;
  ASSERT_EQ(graph.ConfigureFilters(spec), 0);
  EXPECT_NE(FilterOf(graph.Graph(), "crop"), nullptr);
  TFramePtr input = Picture(640, 480, AV_PIX_FMT_YUV420P, false);
  input->data[0][16 * input->linesize[0]] = 200;  // first pixel below the top band
  ASSERT_GE(graph.Push(input.get(), 0, {1, 1}), 0);
  TFramePtr output(av::av_frame_alloc());
  int64_t pts = 0;
  ASSERT_EQ(graph.GetFilteredPicture(output.get(), pts), 1);
  EXPECT_EQ(output->width, 640);
  EXPECT_EQ(output->height, 448);
  EXPECT_EQ(output->format, AV_PIX_FMT_GRAY8);
  // The pixel painted 200 has to be at the top left. Uncropped, a 16 would be there; the wide
  // margin allows for a change of range on the way to grey.
  EXPECT_GT(output->data[0][0], 150);
}

TEST(VideoFiltersTest, BrokenDescriptionFailsTheConfiguration) {
  TVideoFilterGraph graph;
  // An unknown filter name is reported through the return value, and the graph must not count as
  // configured afterwards.
  EXPECT_EQ(graph.ConfigureFilters(Spec640To320("no_such_filter_x")), -1);
  EXPECT_FALSE(graph.Configured());
}

TEST(VideoFiltersTest, DeinterlacerGivesOnePictureForEachAndFollowsSizeChanges) {
  TDeinterlacer deinterlacer;
  TFramePtr output(av::av_frame_alloc());
  // The same deinterlacer and output frame serve all four pictures, so the step from 64 to 96
  // makes it adapt to a new width in the middle of a run.
  for (const int width : {64, 64, 64, 96}) {
    SCOPED_TRACE(width);
    TFramePtr striped = Picture(width, 48, AV_PIX_FMT_YUV420P, true);
    ASSERT_EQ(deinterlacer.Deinterlace(striped.get(), output.get()), 0);
    EXPECT_EQ(output->width, width);
    EXPECT_EQ(output->height, 48);
    EXPECT_EQ(output->format, AV_PIX_FMT_YUV420P);
    // The odd lines are remade from the even ones: the stripes are gone.
    const uint8_t* line = output->data[0] + 11 * output->linesize[0];
    // Row 11 was painted 235, while its neighbours 10 and 12 are 16.
    EXPECT_LT(line[width / 2], 100);
  }
}

}  // namespace
}  // namespace zephrion::test
