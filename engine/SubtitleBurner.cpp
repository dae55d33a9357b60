/*
 * Holds decoded picture subtitles as timed events, already scaled to the picture, and blends the
 * event current at a given time into that picture. Add copies what it needs out of the AVSubtitle,
 * so the caller may free it afterwards; Showing drops finished events from the front of the queue,
 * and Burn only reads the queue. The three compare their times directly, so callers must pass
 * microseconds of the same clock.
 */
#include "engine/SubtitleBurner.h"

#include <algorithm>
#include <cstring>

#include "engine/FFmpegException.h"
#include "media/SubtitleBlend.h"

namespace zephrion {

void TSubtitleBurner::Add(const AVSubtitle& subtitle, int64_t startUs, int canvasWidth, int canvasHeight, int width,
                          int height) {
  TEvent event;
  event.StartUs = startUs + static_cast<int64_t>(subtitle.start_display_time) * 1000;
  // An end that is not after the start, or UINT32_MAX, counts as unknown: EndUs keeps INT64_MAX
  // and the event lasts until the next one starts.
  if (subtitle.end_display_time > subtitle.start_display_time && subtitle.end_display_time != UINT32_MAX)
    event.EndUs = startUs + static_cast<int64_t>(subtitle.end_display_time) * 1000;
  if (canvasWidth <= 0 || canvasHeight <= 0) {
    canvasWidth = width;
    canvasHeight = height;
  }
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect& source = *subtitle.rects[i];
    // Text rectangles and those without pixels or palette are passed over; an event left with none
    // still ends the earlier ones below.
    if (source.type != SUBTITLE_BITMAP || source.w <= 0 || source.h <= 0 || source.data[0] == nullptr ||
        source.data[1] == nullptr)
      continue;
    TRect& rect = event.Rects.emplace_back();
    // Nearest source pixel for each pixel of the rectangle on the picture.
    rect.X = static_cast<int>(static_cast<int64_t>(source.x) * width / canvasWidth);
    rect.Y = static_cast<int>(static_cast<int64_t>(source.y) * height / canvasHeight);
    // At least one pixel: a 2 pixel wide source on a 1920 canvas would become 0 on a 720 picture.
    // The sizes are also divisors in the loops below.
    rect.Width = std::max(1, static_cast<int>(static_cast<int64_t>(source.w) * width / canvasWidth));
    rect.Height = std::max(1, static_cast<int>(static_cast<int64_t>(source.h) * height / canvasHeight));
    rect.Indices.resize(static_cast<size_t>(rect.Width) * rect.Height);
    for (int y = 0; y < rect.Height; ++y) {
      // With 10 source rows shown on 4, rows 0, 2, 5 and 7 are taken.
      const uint8_t* row = source.data[0] + static_cast<ptrdiff_t>(y * source.h / rect.Height) * source.linesize[0];
      for (int x = 0; x < rect.Width; ++x)
        rect.Indices[static_cast<size_t>(y) * rect.Width + x] = row[x * source.w / rect.Width];
    }
    // The clamp keeps the copy below within the 256 entries of Palette.
    rect.Colors = std::clamp(source.nb_colors, 0, 256);
    rect.Palette.fill(0);
    std::memcpy(rect.Palette.data(), source.data[1], static_cast<size_t>(rect.Colors) * sizeof(uint32_t));
    AVSubtitleRect converted{};
    converted.data[1] = reinterpret_cast<uint8_t*>(rect.Palette.data());
    converted.nb_colors = rect.Colors;
    PaletteToYuva(converted);
  }
  // The screen shows one event at a time: a new one ends those still shown.
  for (TEvent& earlier : Events) earlier.EndUs = std::min(earlier.EndUs, event.StartUs);
  if (!event.Rects.empty()) Events.push_back(std::move(event));
}

// The end is exclusive, so at the instant one event gives way to the next only the new one is
// found.
const TSubtitleBurner::TEvent* TSubtitleBurner::Shown(int64_t ptsUs) const {
  for (const TEvent& event : Events)
    if (event.StartUs <= ptsUs && ptsUs < event.EndUs) return &event;
  return nullptr;
}

bool TSubtitleBurner::Showing(int64_t ptsUs) {
  while (!Events.empty() && Events.front().EndUs <= ptsUs) Events.pop_front();
  return Shown(ptsUs) != nullptr;
}

void TSubtitleBurner::Burn(AVFrame& picture, int64_t ptsUs, const TKeptArea& kept) const {
  const TEvent* event = Shown(ptsUs);
  if (event == nullptr) return;
  if (picture.format != AV_PIX_FMT_YUV420P && picture.format != AV_PIX_FMT_YUVJ420P) {
    const char* name = av::av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture.format));
    throw FFmpegException(std::string("Picture subtitles cannot be burnt into pictures of pixel format ") +
                          (name != nullptr ? name : "none"));
  }
  uint8_t* const planes[3] = {picture.data[0], picture.data[1], picture.data[2]};
  const int pitches[3] = {picture.linesize[0], picture.linesize[1], picture.linesize[2]};
  for (const TRect& rect : event->Rects) {
    // Moved inside the kept area; one larger than the area starts at its top left corner.
    AVSubtitleRect placed{};
    // A rectangle at 600 of width 200 with a kept right edge of 700 moves to 500.
    placed.x = std::max(kept.Left, std::min(rect.X, kept.Right - rect.Width));
    placed.y = std::max(kept.Top, std::min(rect.Y, kept.Bottom - rect.Height));
    placed.w = rect.Width;
    placed.h = rect.Height;
    placed.nb_colors = rect.Colors;
    placed.linesize[0] = rect.Width;
    placed.data[0] = const_cast<uint8_t*>(rect.Indices.data());
    placed.data[1] = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(rect.Palette.data()));
    BlendSubtitleRect(planes, pitches, picture.width, picture.height, placed);
  }
}

}  // namespace zephrion
