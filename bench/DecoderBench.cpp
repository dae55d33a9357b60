// Cost of adding a file to the list: the decoder's open, probe, report and first picture against a plain
// open + avformat_find_stream_info + decode-the-first-picture loop on the same libraries and file.
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "bench/BenchSetup.h"
#include "decode/FFDecoder.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"

namespace zephrion {
namespace {

// Times two ways of getting from a path to one decoded picture and turns the medians into an exit
// code. main loads the libraries, gets the clip, runs each path once untimed and then takes
// kRounds pairs of timings through Seconds. The two paths share no state: each builds and releases
// its own objects inside the timed call, so teardown is part of the cost. Both report failure by
// throwing, which main turns into exit code 1, the same code as a ratio above kAllowedRatio.
constexpr int kRounds = 40;
constexpr double kAllowedRatio = 1.2;

void ThroughDecoder(const std::string& path) {
  TFFDecoder decoder;
  // The steps run left to right and stop at the first failure; an empty report counts as one.
  if (!decoder.LoadFile(path) || decoder.GetFileInfoText().empty() || !decoder.Decode(-1))
    throw std::runtime_error(decoder.LastErrorMessage());
}

void PlainLoop(const std::string& path) {
  AVFormatContext* opened = nullptr;
  if (av::avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("open");
  // The holder takes the context as soon as the open succeeds, so the later throws still release
  // it.
  const TFormatInputPtr input(opened);
  if (av::avformat_find_stream_info(opened, nullptr) < 0) throw std::runtime_error("probe");
  const AVCodec* decoder = nullptr;
  const int video = av::av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (video < 0) throw std::runtime_error("no video");
  TCodecContextPtr codec(av::avcodec_alloc_context3(decoder));
  av::avcodec_parameters_to_context(codec.get(), opened->streams[video]->codecpar);
  if (av::avcodec_open2(codec.get(), decoder, nullptr) < 0) throw std::runtime_error("codec");
  const TPacketPtr packet(av::av_packet_alloc());
  const TFramePtr frame(av::av_frame_alloc());
  // Asks for a picture before reading: the first call finds none, and packets are fed until one
  // comes out. Running out of packets first throws.
  while (av::avcodec_receive_frame(codec.get(), frame.get()) != 0) {
    if (av::av_read_frame(opened, packet.get()) < 0) throw std::runtime_error("no picture");
    if (packet->stream_index == video) av::avcodec_send_packet(codec.get(), packet.get());
    av::av_packet_unref(packet.get());
  }
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace
}  // namespace zephrion

int main() {
  using namespace zephrion;
  if (!bench::LoadBenchLibraries()) return 1;
  GetLogger().SetLogLevel(llError);
  const std::string path = bench::BenchClip("bench_h264_aac_720p_10s.mp4", "libx264", "aac", 1280, 720, 10);

  try {
    // Untimed first calls keep cold file reads and one-time setup out of the samples.
    ThroughDecoder(path);
    PlainLoop(path);
    std::vector<double> decoder;
    std::vector<double> plain;
    // Interleaved, so that both see the same machine load.
    for (int round = 0; round < kRounds; ++round) {
      decoder.push_back(Seconds([&] { ThroughDecoder(path); }));
      plain.push_back(Seconds([&] { PlainLoop(path); }));
    }
    // Medians of 5.5 ms and 5.0 ms give 1.10 and exit code 0; 6.5 ms against 5.0 ms gives 1.30 and
    // exit code 1.
    const double ratio = bench::Median(decoder) / bench::Median(plain);
    std::printf("file: %s\n", path.c_str());
    std::printf("decoder (probe + report + first picture): %.2f ms (median of %d)\n", bench::Median(decoder) * 1e3,
                kRounds);
    std::printf("plain open + find_stream_info + first picture: %.2f ms\n", bench::Median(plain) * 1e3);
    std::printf("ratio decoder / plain: %.3f (allowed %.2f): %s\n", ratio, kAllowedRatio,
                ratio <= kAllowedRatio ? "within" : "OVER");
    return ratio <= kAllowedRatio ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 1;
  }
}
