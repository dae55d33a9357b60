#include "media/PictureGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "media/Av.h"

namespace zephrion {
namespace {

// The pixels a crop of Percent takes from one side of Size pixels, truncated and even.
int CropPixels(int size, long double percent) {
  const auto amount = static_cast<int>(static_cast<long double>(size) * percent / 100);
  return amount / 2 * 2;
}

// Half of what is cut from a side's length, the same even amount on both sides.
int EvenHalf(int total) { return std::max(0, total) / 4 * 2; }

void Reduce(long long& num, long long& den) {
  const long long divisor = std::gcd(num, den);
  if (divisor > 1) num /= divisor, den /= divisor;
}

// The fraction Num / Den as a sample aspect, reduced (unknown when it does not fit).
TSampleAspect ReducedAspect(long long num, long long den) {
  if (num <= 0 || den <= 0) return {};
  Reduce(num, den);
  if (num > INT32_MAX || den > INT32_MAX) return {};
  return {static_cast<int>(num), static_cast<int>(den)};
}

// A library ratio as a sample aspect (unknown when it is not a positive fraction).
TSampleAspect AspectOf(AVRational ratio) {
  if (ratio.num <= 0 || ratio.den <= 0) return {};
  return {ratio.num, ratio.den};
}

}  // namespace

TSampleAspect StreamSampleAspect(const AVStream& stream) {
  const TSampleAspect container = AspectOf(stream.sample_aspect_ratio);
  if (container.Known() || stream.codecpar == nullptr) return container;
  return AspectOf(stream.codecpar->sample_aspect_ratio);
}

TSampleAspect PictureSampleAspect(const AVStream& stream, const AVFrame& frame) {
  const TSampleAspect container = AspectOf(stream.sample_aspect_ratio);
  return container.Known() ? container : AspectOf(frame.sample_aspect_ratio);
}

double DisplayAspect(TPictureSize size, TSampleAspect aspect) {
  if (size.Empty()) return 0;
  return static_cast<double>(size.Width) * aspect.Value() / size.Height;
}

TPictureSize DisplaySize(TPictureSize size, TSampleAspect aspect) {
  if (size.Empty() || !aspect.Known()) return size;
  return {static_cast<int>(std::lround(static_cast<double>(size.Width) * aspect.Num / aspect.Den)), size.Height};
}

int EvenNearest(double value) { return static_cast<int>(std::lround(value / 2)) * 2; }

int EvenDown(int value) { return std::max(2, value / 2 * 2); }

TPictureRect FitRect(TPictureSize area, double displayAspect) {
  if (area.Empty() || !(displayAspect > 0)) return {};
  int height = area.Height;
  int width = EvenNearest(height * displayAspect);
  if (width > area.Width) {
    width = area.Width;
    height = std::min(area.Height, EvenNearest(width / displayAspect));
  }
  // A sliver of a picture still shows: never less than two pixels (or the area's one).
  width = std::max(width, std::min(2, area.Width));
  height = std::max(height, std::min(2, area.Height));
  return {(area.Width - width) / 2, (area.Height - height) / 2, width, height};
}

TCropPercents CropPercentsOf(TPictureRect frame, TPictureRect picture) {
  TCropPercents percents;
  if (picture.Empty()) return percents;
  const auto part = [](int amount, int whole) {
    return std::clamp(static_cast<long double>(amount) * 100 / whole, 0.0L, 100.0L);
  };
  percents.Top = part(frame.Y - picture.Y, picture.H);
  percents.Left = part(frame.X - picture.X, picture.W);
  percents.Right = part(picture.Right() - frame.Right(), picture.W);
  percents.Bottom = part(picture.Bottom() - frame.Bottom(), picture.H);
  return percents;
}

TPictureRect CropFrameRect(const TCropPercents& crop, TPictureRect picture) {
  const long double width = picture.W, height = picture.H;
  const auto top = static_cast<int>(height * crop.Top / 100);
  const auto left = static_cast<int>(width * crop.Left / 100);
  const auto frameWidth = static_cast<int>(width - left - width * crop.Right / 100);
  const auto frameHeight = static_cast<int>(height - top - height * crop.Bottom / 100);
  return {picture.X + left, picture.Y + top, std::max(frameWidth, 0), std::max(frameHeight, 0)};
}

TCropBands CropBandsOf(const TCropPercents& crop, TPictureSize source) {
  return {CropPixels(source.Width, crop.Left), CropPixels(source.Height, crop.Top),
          CropPixels(source.Width, crop.Right), CropPixels(source.Height, crop.Bottom)};
}

TCropPercents CropPercentsOfBands(const TCropBands& bands, TPictureSize source) {
  // Half a pixel more than the band, so that truncating the amount again lands on the band itself.
  const auto percent = [](int band, int size) -> long double {
    return band <= 0 || size <= 0 ? 0 : (static_cast<long double>(band) + 0.5L) * 100 / size;
  };
  return {percent(bands.Left, source.Width), percent(bands.Top, source.Height), percent(bands.Right, source.Width),
          percent(bands.Bottom, source.Height)};
}

TPictureSize KeptSize(TPictureSize picture, const TCropBands& bands) {
  return {std::max(0, picture.Width - std::max(0, bands.Left) - std::max(0, bands.Right)),
          std::max(0, picture.Height - std::max(0, bands.Top) - std::max(0, bands.Bottom))};
}

std::array<TPictureRect, 4> CropMasks(TPictureRect frame, TPictureRect picture) {
  if (picture.Empty()) return {};
  const int left = std::clamp(frame.X, picture.X, picture.Right());
  const int top = std::clamp(frame.Y, picture.Y, picture.Bottom());
  const int right = std::clamp(frame.Right(), left, picture.Right());
  const int bottom = std::clamp(frame.Bottom(), top, picture.Bottom());
  return {TPictureRect{picture.X, picture.Y, picture.W, top - picture.Y},
          TPictureRect{picture.X, top, left - picture.X, bottom - top},
          TPictureRect{right, top, picture.Right() - right, bottom - top},
          TPictureRect{picture.X, bottom, picture.W, picture.Bottom() - bottom}};
}

TPicturePoint WatermarkPosition(TPictureSize picture, long double leftPercent, long double topPercent) {
  return {static_cast<int>(static_cast<long double>(picture.Width) * leftPercent / 100),
          static_cast<int>(static_cast<long double>(picture.Height) * topPercent / 100)};
}

TOutputPicture OutputPicture(const TOutputRequest& request) {
  TOutputPicture out;
  out.Crop = CropBandsOf(request.Crop, request.Source);
  const TPictureSize kept = KeptSize(request.Source, out.Crop);
  const bool asked = request.AspectNum > 0 && request.AspectDen > 0;

  if (request.FixedSize.Empty()) {
    // The kept pixels as they are, even for 4:2:0 codecs; a cut picture shows the shape of what stays.
    out.Frame = out.Scaled = {EvenDown(kept.Width), EvenDown(kept.Height)};
    if (!out.Crop.Empty() && !asked && !kept.Empty()) {
      const TSampleAspect pixels = request.SourceAspect.Known() ? request.SourceAspect : TSampleAspect{1, 1};
      out.AspectNum = static_cast<long long>(kept.Width) * pixels.Num;
      out.AspectDen = static_cast<long long>(kept.Height) * pixels.Den;
      Reduce(out.AspectNum, out.AspectDen);
    }
    return out;
  }

  const TPictureSize frame = request.FixedSize;
  out.Frame = out.Scaled = frame;
  // The frame's pixels: square, or the shape that shows the frame at the asked aspect.
  out.OutputPixels =
      asked ? ReducedAspect(request.AspectNum * frame.Height, request.AspectDen * frame.Width) : TSampleAspect{1, 1};
  if (!out.OutputPixels.Known()) out.OutputPixels = {1, 1};
  const double frameAspect = asked ? static_cast<double>(request.AspectNum) / request.AspectDen
                                   : static_cast<double>(frame.Width) / frame.Height;
  const double keptAspect = DisplayAspect(kept, request.SourceAspect);
  if (!asked) {
    out.AspectNum = frame.Width;
    out.AspectDen = frame.Height;
    Reduce(out.AspectNum, out.AspectDen);
  }
  if (request.Zoom == TZoom::Stretch || kept.Empty()) return out;

  if (request.Zoom == TZoom::Crop) {
    // The part of the kept picture with the frame's shape stays (in source pixels, centred, even bands).
    const TPictureRect inside = FitRect(kept, frameAspect / request.SourceAspect.Value());
    const int across = EvenHalf(kept.Width - inside.W);
    const int down = EvenHalf(kept.Height - inside.H);
    out.Crop.Left += across;
    out.Crop.Right += across;
    out.Crop.Top += down;
    out.Crop.Bottom += down;
    return out;
  }

  // Letterbox: pictures of 4:2:0 codecs are padded in whole chroma samples, so an odd frame is only scaled.
  if (frame.Width % 2 != 0 || frame.Height % 2 != 0) return out;
  const TPictureRect inside = FitRect(frame, keptAspect * frame.Width / (frame.Height * frameAspect));
  if (inside.Size() == frame) return out;
  out.Scaled = inside.Size();
  out.Padded = true;
  out.Pad = {inside.X / 2 * 2, inside.Y / 2 * 2};
  // The scaled picture's display aspect with the frame's pixels.
  out.AspectNum = static_cast<long long>(out.OutputPixels.Num) * out.Scaled.Width;
  out.AspectDen = static_cast<long long>(out.OutputPixels.Den) * out.Scaled.Height;
  Reduce(out.AspectNum, out.AspectDen);
  return out;
}

TPictureRectF OutputFrameOnShown(const TOutputPicture& output, TPictureSize source, TPictureRect shown) {
  if (source.Empty() || shown.Empty() || output.Scaled.Empty()) return {};
  const double sourceX = static_cast<double>(shown.W) / source.Width;
  const double sourceY = static_cast<double>(shown.H) / source.Height;
  const TPictureSize kept = KeptSize(source, output.Crop);
  // Shown pixels per pixel of the output frame: the kept part is shown where the scaled picture lies.
  const double frameX = kept.Width * sourceX / output.Scaled.Width;
  const double frameY = kept.Height * sourceY / output.Scaled.Height;
  return {shown.X + output.Crop.Left * sourceX - output.Pad.X * frameX,
          shown.Y + output.Crop.Top * sourceY - output.Pad.Y * frameY, output.Frame.Width * frameX,
          output.Frame.Height * frameY};
}

}  // namespace zephrion
