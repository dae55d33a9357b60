// zephrion-draw-pictures FOLDER: draws the profile pictures mp4.png (40x40, transparent) and mp4.jpg
// (36x36, on white) into FOLDER with the media libraries' own PNG and JPEG encoders. Run by the build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/Av.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"

namespace zephrion {
namespace {

struct TColor {
  double R, G, B, A;
};

// A video file: a rounded blue card with film perforations down both sides and a white play sign.
// Coordinates are in units of the picture's size (0..1).
TColor Sample(double x, double y) {
  constexpr TColor kClear{0, 0, 0, 0};
  constexpr TColor kCard{0.17, 0.42, 0.69, 1};
  constexpr TColor kEdge{0.10, 0.27, 0.48, 1};
  constexpr TColor kWhite{1, 1, 1, 1};
  const double left = 0.06, right = 0.94, top = 0.12, bottom = 0.88, radius = 0.12;
  const double cx = std::clamp(x, left + radius, right - radius);
  const double cy = std::clamp(y, top + radius, bottom - radius);
  const double distance = std::hypot(x - cx, y - cy);
  if (distance > radius) return kClear;
  if (distance > radius - 0.035) return kEdge;
  // Perforations: a column of small squares near each side.
  for (const double column : {0.13, 0.80}) {
    if (x < column || x > column + 0.07) continue;
    for (double row = 0.19; row < 0.80; row += 0.14)
      if (y >= row && y <= row + 0.07) return kWhite;
  }
  // The play sign: a triangle pointing right, centred on the card.
  const double px = x - 0.40, py = y - 0.5;
  if (px >= 0 && px <= 0.26 && std::abs(py) <= 0.17 * (1 - px / 0.26)) return kWhite;
  return kCard;
}

// Colour of one pixel averaged over 4x4 sample points, so edges are smooth.
TColor Pixel(int x, int y, int size) {
  TColor sum{0, 0, 0, 0};
  constexpr int kSamples = 4;
  for (int sy = 0; sy < kSamples; ++sy)
    for (int sx = 0; sx < kSamples; ++sx) {
      const TColor c = Sample((x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size);
      sum.R += c.R * c.A;
      sum.G += c.G * c.A;
      sum.B += c.B * c.A;
      sum.A += c.A;
    }
  if (sum.A <= 0) return {0, 0, 0, 0};
  return {sum.R / sum.A, sum.G / sum.A, sum.B / sum.A, sum.A / (kSamples * kSamples)};
}

uint8_t Byte(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

// Encodes one picture and writes the packet to File.
bool EncodePicture(const char* encoderName, const AVFrame& frame, const std::string& file) {
  const AVCodec* codec = av::avcodec_find_encoder_by_name(encoderName);
  if (codec == nullptr) {
    std::fprintf(stderr, "no %s encoder\n", encoderName);
    return false;
  }
  TCodecContextPtr context(av::avcodec_alloc_context3(codec));
  TPacketPtr packet(av::av_packet_alloc());
  if (!context || !packet) return false;
  context->width = frame.width;
  context->height = frame.height;
  context->pix_fmt = static_cast<AVPixelFormat>(frame.format);
  context->time_base = {1, 25};
  context->color_range = AVCOL_RANGE_JPEG;
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->global_quality = FF_QP2LAMBDA * 2;
  if (av::avcodec_open2(context.get(), codec, nullptr) < 0 || av::avcodec_send_frame(context.get(), &frame) < 0 ||
      av::avcodec_send_frame(context.get(), nullptr) < 0 ||
      av::avcodec_receive_packet(context.get(), packet.get()) < 0) {
    std::fprintf(stderr, "%s: encoding failed\n", file.c_str());
    return false;
  }
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(packet->data), packet->size);
  av::av_packet_unref(packet.get());
  return static_cast<bool>(out);
}

TFramePtr NewFrame(AVPixelFormat format, int size) {
  TFramePtr frame(av::av_frame_alloc());
  if (!frame) return frame;
  frame->format = format;
  frame->width = size;
  frame->height = size;
  frame->color_range = AVCOL_RANGE_JPEG;
  if (av::av_frame_get_buffer(frame.get(), 0) < 0) frame.reset();
  return frame;
}

bool DrawPng(const std::string& file) {
  constexpr int kSize = 40;
  TFramePtr frame = NewFrame(AV_PIX_FMT_RGBA, kSize);
  if (!frame) return false;
  for (int y = 0; y < kSize; ++y) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < kSize; ++x) {
      const TColor c = Pixel(x, y, kSize);
      row[4 * x + 0] = Byte(c.R);
      row[4 * x + 1] = Byte(c.G);
      row[4 * x + 2] = Byte(c.B);
      row[4 * x + 3] = Byte(c.A);
    }
  }
  return EncodePicture("png", *frame, file);
}

// JPEG has no transparency: the card is laid on white, then turned into full-range YUV 4:2:0.
bool DrawJpeg(const std::string& file) {
  constexpr int kSize = 36;
  TFramePtr frame = NewFrame(AV_PIX_FMT_YUVJ420P, kSize);
  if (!frame) return false;
  std::vector<TColor> pixels(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const TColor c = Pixel(x, y, kSize);
      pixels[y * kSize + x] = {c.R * c.A + (1 - c.A), c.G * c.A + (1 - c.A), c.B * c.A + (1 - c.A), 1};
    }
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const TColor& c = pixels[y * kSize + x];
      frame->data[0][y * frame->linesize[0] + x] = Byte(0.299 * c.R + 0.587 * c.G + 0.114 * c.B);
    }
  for (int y = 0; y < kSize / 2; ++y)
    for (int x = 0; x < kSize / 2; ++x) {
      double r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const TColor& c = pixels[(2 * y + dy) * kSize + 2 * x + dx];
          r += c.R / 4;
          g += c.G / 4;
          b += c.B / 4;
        }
      frame->data[1][y * frame->linesize[1] + x] = Byte(0.5 - 0.168736 * r - 0.331264 * g + 0.5 * b);
      frame->data[2][y * frame->linesize[2] + x] = Byte(0.5 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
  return EncodePicture("mjpeg", *frame, file);
}

}  // namespace
}  // namespace zephrion

int main(int argc, char** argv) {
  using namespace zephrion;
  if (argc != 2) {
    std::fprintf(stderr, "usage: zephrion-draw-pictures FOLDER\n");
    return 2;
  }
  if (!LoadLibs(kEngineLibraries)) {
    std::fprintf(stderr, "%s\n", GetLastLoadError().c_str());
    return 1;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const bool drawn = DrawPng(folder + "/mp4.png") && DrawJpeg(folder + "/mp4.jpg");
  UnloadLibs(kEngineLibraries);
  return drawn ? 0 : 1;
}
