// Cost and timing of playback: a generated 20 s 1280x720 H.264/AAC file played to its end in the player's
// own window against a plain loop that decodes every packet of both streams and converts the pictures to
// the format the player showed them in (CPU time ratio; also against the same loop paced to the pictures'
// times); A/V synchronisation measured outside the player on a clip that flashes and beeps every second
// (median, 99th percentile); dropped pictures of a 20 s 1920x1080 file; the time from a seek to the picture at its
// target on the screen, for key pictures every second and every ten seconds. Needs an X display (Xvfb) and uses SDL's
// dummy audio driver unless SDL_AUDIODRIVER says otherwise.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/BenchSetup.h"
#include "media/FFLoad.h"
#include "media/LibraryHolders.h"
#include "media/MainThread.h"
#include "play/DecoderThreads.h"
#include "play/FFPlayer.h"
#include "tests/support/PlayedSync.h"
#include "tests/support/TestMedia.h"

namespace zephrion {
namespace {

constexpr double kAllowedCpuRatio = 1.1;
constexpr double kSyncMedianLimit = 0.020;
constexpr double kSync99Limit = 0.040;
constexpr double kAllowedDropShare = 0.01;
constexpr double kSeekLimit = 1.0;  // seconds

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Clip(const char* name, int width, int height) {
  return bench::BenchClip(std::string("bench/") + name, "libx264", "aac", width, height, 20.0);
}

struct TPlayRun {
  double Cpu = 0;
  double Wall = 0;
  TPlaybackStatistics Statistics;
  int64_t Pictures = 0;
};

TPlayRun PlayToTheEnd(const std::string& path) {
  TFFPlayer player;
  bool ended = false;
  player.SetOnState([&ended](TCustomPlayer*, TPlayState state) { ended = ended || state == psEnd; });
  TPlayRun run;
  const double cpu = bench::CpuSeconds();
  if (!player.Open(path)) throw std::runtime_error(player.LastErrorMessage());
  // Playback time counts from the open file to the reported end.
  const double wall = WallSeconds();
  // The wait ends as soon as the player hands the main thread a call (the end among them).
  while (!ended) WaitAndSynchronize(std::chrono::milliseconds(100));
  run.Wall = WallSeconds() - wall;
  player.Stop(true);
  run.Cpu = bench::CpuSeconds() - cpu;
  run.Statistics = player.Statistics();
  return run;
}

// How the plain loop runs: as fast as it can, or paced like a playback, each picture converted at its time
// from the start (a machine's caches and idle states make work done in real time dearer than the same work
// done at once; the paced loop shows how much of the player's cost is that).
enum class TLoopPace { AtOnce, PicturesTimes };

// Decodes every packet of the video and audio streams with the player's decoder settings and brings each
// picture into Format, the format the player's pictures are shown in (made with the same libswscale
// flags). Returns the CPU seconds and counts the pictures.
double PlainLoop(const std::string& path, AVPixelFormat format, TLoopPace pace, int64_t& pictures) {
  const double cpu = bench::CpuSeconds();
  AVFormatContext* opened = nullptr;
  if (av::avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("open");
  const TFormatInputPtr input(opened);
  if (av::avformat_find_stream_info(opened, nullptr) < 0) throw std::runtime_error("probe");
  TCodecContextPtr codecs[2];
  int streams[2] = {-1, -1};
  const AVMediaType types[2] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO};
  for (int i = 0; i < 2; ++i) {
    const AVCodec* decoder = nullptr;
    streams[i] = av::av_find_best_stream(opened, types[i], -1, -1, &decoder, 0);
    if (streams[i] < 0) throw std::runtime_error("stream missing");
    codecs[i].reset(av::avcodec_alloc_context3(decoder));
    av::avcodec_parameters_to_context(codecs[i].get(), opened->streams[streams[i]]->codecpar);
    const AVStream* stream = opened->streams[streams[i]];
    codecs[i]->thread_count = 1;
    if (i == 0) {
      // The player's automatic choice (its DecoderThreads is left at 0).
      const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
      const double framesPerSecond = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
      codecs[i]->thread_count = AutomaticDecoderThreads(stream->codecpar->width, stream->codecpar->height,
                                                        framesPerSecond, std::thread::hardware_concurrency());
      codecs[i]->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (av::avcodec_open2(codecs[i].get(), decoder, nullptr) < 0) throw std::runtime_error("codec");
  }
  const TPacketPtr packet(av::av_packet_alloc());
  const TFramePtr frame(av::av_frame_alloc());
  const AVCodecParameters* video = opened->streams[streams[0]]->codecpar;
  const int width = video->width & ~1;
  const int height = video->height & ~1;
  const int size = av::av_image_get_buffer_size(format, width, height, 32);
  if (size < 0) throw std::runtime_error("picture format");
  TAvMemoryPtr<uint8_t> buffer(static_cast<uint8_t*>(av::av_malloc(static_cast<size_t>(size))));
  uint8_t* planes[4] = {};
  int pitches[4] = {};
  av::av_image_fill_arrays(planes, pitches, buffer.get(), format, width, height, 32);
  TSwsPtr scaler;
  const double timeBase = av_q2d(opened->streams[streams[0]]->time_base);
  const auto start = std::chrono::steady_clock::now();
  int64_t firstTime = AV_NOPTS_VALUE;
  const auto drain = [&](int i) {
    while (av::avcodec_receive_frame(codecs[i].get(), frame.get()) == 0) {
      if (i == 0) {
        ++pictures;
        const int64_t time = frame->best_effort_timestamp;
        if (pace == TLoopPace::PicturesTimes && time != AV_NOPTS_VALUE) {
          if (firstTime == AV_NOPTS_VALUE) firstTime = time;
          std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>((time - firstTime) * timeBase)));
        }
        if (frame->format == format) {
          av::av_image_copy(planes, pitches, const_cast<const uint8_t**>(frame->data), frame->linesize, format, width,
                            height);
        } else {
          scaler.reset(av::sws_getCachedContext(scaler.release(), width, height,
                                                static_cast<AVPixelFormat>(frame->format), width, height, format,
                                                SWS_BILINEAR, nullptr, nullptr, nullptr));
          av::sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, pitches);
        }
      }
      av::av_frame_unref(frame.get());
    }
  };
  while (av::av_read_frame(opened, packet.get()) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (packet->stream_index != streams[i]) continue;
      av::avcodec_send_packet(codecs[i].get(), packet.get());
      drain(i);
    }
    av::av_packet_unref(packet.get());
  }
  for (int i = 0; i < 2; ++i) {
    av::avcodec_send_packet(codecs[i].get(), nullptr);
    drain(i);
  }
  return bench::CpuSeconds() - cpu;
}

// A/V offsets measured from outside the player on a 30 s clip that flashes and beeps at the start of every
// second (tests/support/PlayedSync.h): sound minus picture at every flash, seconds.
std::vector<double> ExternalSyncOffsets() {
  return test::PlayedSoundMinusPicture(
      test::GenerateClip(test::FlashBeepClip("bench/flash_beep_320x240_30s.mp4", 30.0)));
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
  return values[index];
}

// A 20 s 1280x720 clip with a key picture every KeySeconds.
std::string KeySpacedClip(int keySeconds) {
  test::TClipSpec spec;
  spec.FileName = "bench/h264_aac_1280x720_20s_key" + std::to_string(keySeconds) + "s.mp4";
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Width = 1280;
  spec.Height = 720;
  spec.Seconds = 20.0;
  spec.KeyFrameInterval = keySeconds * 25;
  return test::GenerateClip(spec);
}

// Seconds from a seek (not waiting) to the picture at the target on the screen, for each of the targets;
// each seek starts from a second of playing at the start.
std::vector<double> SeekToPictureSeconds(const std::string& path, const std::vector<double>& targets) {
  std::vector<double> took;
  for (const double target : targets) {
    TFFPlayer player;
    if (!player.Open(path)) throw std::runtime_error(player.LastErrorMessage());
    const double until = WallSeconds() + 1.0;
    while (WallSeconds() < until) WaitAndSynchronize(std::chrono::milliseconds(5));
    // The picture on screen at the target (25 pictures a second from 0).
    const double picture = std::floor(target * 25 + 1e-6) / 25;
    const double start = WallSeconds();
    player.Seek(std::llround(target * 1e6));
    const double limit = start + 10.0;
    while (std::fabs(player.Statistics().LastShownTime - picture) > 0.001 && WallSeconds() < limit)
      WaitAndSynchronize(std::chrono::milliseconds(1));
    if (WallSeconds() >= limit) throw std::runtime_error("the picture at the target was never shown");
    took.push_back(WallSeconds() - start);
    player.Stop(true);
  }
  return took;
}

int Run() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "PlayerBench needs an X display (DISPLAY)\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!bench::LoadBenchLibraries(kAllLibraries)) return 1;
  const std::string hd = Clip("h264_aac_1280x720_20s.mp4", 1280, 720);
  const std::string fullHd = Clip("h264_aac_1920x1080_20s.mp4", 1920, 1080);

  // Alternating runs; the cheaper of each kind counts (the machine is shared).
  double loopCpu = 1e9;
  double pacedCpu = 1e9;
  double playCpu = 1e9;
  TPlayRun played;
  int64_t loopPictures = 0;
  AVPixelFormat shownFormat = AV_PIX_FMT_NONE;
  for (int round = 0; round < 3; ++round) {
    TPlayRun run = PlayToTheEnd(hd);
    // The loop converts to the format the player showed its pictures in.
    shownFormat = static_cast<AVPixelFormat>(run.Statistics.PictureFormat);
    if (shownFormat == AV_PIX_FMT_NONE) throw std::runtime_error("the player showed no picture");
    if (run.Cpu < playCpu) {
      playCpu = run.Cpu;
      played = run;
    }
    int64_t pictures = 0;
    loopCpu = std::min(loopCpu, PlainLoop(hd, shownFormat, TLoopPace::AtOnce, pictures));
    loopPictures = pictures;
    pictures = 0;
    pacedCpu = std::min(pacedCpu, PlainLoop(hd, shownFormat, TLoopPace::PicturesTimes, pictures));
  }
  const char* formatName = av::av_get_pix_fmt_name(shownFormat);
  const std::vector<double> offsets = ExternalSyncOffsets();
  std::vector<double> sync;
  for (double difference : offsets) sync.push_back(std::fabs(difference));
  const double median = Percentile(sync, 0.5);
  const double p99 = Percentile(sync, 0.99);
  const double ratio = playCpu / loopCpu;
  std::printf(
      "720p play to the end: CPU %.2f s, plain decode loop to %s %.2f s, ratio %.3f (at most %.2f); "
      "load average %s on %u hardware threads\n",
      playCpu, formatName != nullptr ? formatName : "?", loopCpu, ratio, kAllowedCpuRatio,
      bench::LoadAverageText().c_str(), std::thread::hardware_concurrency());
  std::printf(
      "  the same loop paced to the pictures' times: CPU %.2f s (%.3f x the loop at once); player / paced loop %.3f\n",
      pacedCpu, pacedCpu / loopCpu, playCpu / pacedCpu);
  std::printf("720p wall time %.2f s (20 +- 0.2); pictures shown %lld of %lld, dropped %lld, redrawn %lld\n",
              played.Wall, static_cast<long long>(played.Statistics.PicturesShown),
              static_cast<long long>(loopPictures), static_cast<long long>(played.Statistics.PicturesDropped),
              static_cast<long long>(played.Statistics.PicturesRedrawn));
  std::printf(
      "A/V sync measured outside the player over %zu flashes and beeps: |sound - picture| median %.1f ms (below "
      "%.0f), 99th percentile %.1f ms (below %.0f); signed median %+.1f ms\n",
      sync.size(), median * 1000, kSyncMedianLimit * 1000, p99 * 1000, kSync99Limit * 1000,
      offsets.empty() ? NAN : Percentile(offsets, 0.5) * 1000);

  const TPlayRun large = PlayToTheEnd(fullHd);
  const int64_t total = large.Statistics.PicturesShown + large.Statistics.PicturesDropped;
  std::printf("1080p: %lld of %lld pictures dropped (at most %.0f %%), %u hardware threads\n",
              static_cast<long long>(large.Statistics.PicturesDropped), static_cast<long long>(total),
              kAllowedDropShare * 100, std::thread::hardware_concurrency());

  // Targets behind the key pictures: 0.52 s to 0.96 s after one for a second's spacing, 1.52 s to 9.52 s
  // for ten seconds'.
  const std::vector<double> targets = {1.52, 3.6, 5.52, 7.96, 9.52, 11.52, 13.6, 15.52, 17.96, 19.52};
  bool seeksMet = true;
  for (const int spacing : {1, 10}) {
    const std::vector<double> took = SeekToPictureSeconds(KeySpacedClip(spacing), targets);
    const double median = bench::Median(took);
    const double slowest = *std::max_element(took.begin(), took.end());
    std::printf(
        "720p seek to the picture at the target on screen, key pictures every %d s: median %.3f s (below %.1f), "
        "slowest %.3f s of %zu seeks\n",
        spacing, median, kSeekLimit, slowest, took.size());
    seeksMet = seeksMet && median < kSeekLimit;
  }

  const bool met = ratio <= kAllowedCpuRatio && median < kSyncMedianLimit && p99 < kSync99Limit &&
                   std::fabs(played.Wall - 20.0) <= 0.2 &&
                   large.Statistics.PicturesDropped <= kAllowedDropShare * static_cast<double>(total) && seeksMet;
  std::printf("%s\n", met ? "all figures within their limits" : "some figures outside their limits");
  return met ? 0 : 1;
}

}  // namespace
}  // namespace zephrion

int main() {
  return zephrion::bench::RunBench([] { return zephrion::Run(); });
}
