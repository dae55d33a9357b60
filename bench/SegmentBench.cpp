// Segment-parallel encoding: (a) a generated 60 s 1920x1080 25 fps H.264/AAC file (a key frame every 2 s)
// converted with the catalogue's H.264/AAC MP4 profile split into segments, against the same file as one
// task with automatic threads: wall, CPU (this process and its workers), the peak memory of the workers
// together, and the PSNR of the split output against the one-task output at the joins and over the file;
// (b) eight 20 s 1280x720 files converted at once, split on and off: wall and the share of the hardware
// threads kept busy (CPU over wall x hardware threads). Ratios within one run: the machine is shared.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSetup.h"
#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "media/FFLog.h"
#include "media/LibraryHolders.h"
#include "media/MainThread.h"
#include "media/Processors.h"
#include "media/UnicodeIO.h"
#include "model/JobBuilder.h"
#include "model/PFTools.h"
#include "model/PfDataAdapter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"

namespace zephrion::bench {
namespace {

constexpr const char* kProfileId = "mp4_h264";

std::string LongInput() {
  test::TClipSpec spec;
  spec.FileName = "bench/h264_aac_1080p_60s_keys2s.mp4";
  spec.VideoCodec = "libx264";
  spec.AudioCodec = "aac";
  spec.Width = 1920;
  spec.Height = 1080;
  spec.Seconds = 60;
  // 50 pictures at 25 fps make the 2 s between key frames, and 60 s make 1500 pictures.
  spec.KeyFrameInterval = 50;
  return test::GenerateClip(spec);
}

std::vector<std::string> BatchInputs() {
  std::vector<std::string> inputs;
  // The number in the name gives the batch eight separate files, so no two tasks read the same
  // one.
  for (int i = 0; i < 8; ++i)
    inputs.push_back(
        BenchClip("bench/batch_720p_20s_testsrc2_" + std::to_string(i) + ".mp4", "libx264", "aac", 1280, 720, 20));
  return inputs;
}

// Resident kilobytes of this process's worker children together.
long WorkersResidentKb() {
  // Walks /proc once. An entry that is no process, or whose process ends during the walk, yields
  // no readable status lines, so its name stays empty and it adds nothing.
  long total = 0;
  const std::string self = std::to_string(::getpid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    std::string name;
    std::string parent;
    long rss = 0;
    while (std::getline(status, line)) {
      // "Name:" and "PPid:" are both five characters long, so the search for the value starts at 5
      // in either case and skips the tab after the label.
      if (line.rfind("Name:", 0) == 0) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("PPid:", 0) == 0) parent = line.substr(line.find_first_not_of(" \t", 5));
      // The kernel gives this figure in kB; atol skips the blanks before the number and stops at
      // the unit.
      if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    }
    // Linux cuts a process name to 15 characters here, and "zephrion-worker" has exactly 15: a
    // longer program name would no longer compare equal. The parent check leaves out workers of
    // other programs on the machine.
    if (name == "zephrion-worker" && parent == self) total += rss;
  }
  return total;
}

struct TMeasure {
  double Wall = 0;
  double Cpu = 0;
  double PeakMb = 0;
  // Starts true and is only ever cleared, by the first task that ends unfinished.
  bool AllFinished = true;
  // In the order of the inputs, so Outputs[0] of two runs belong to the same source.
  std::vector<std::string> Outputs;
  std::vector<TSegment> Segments;  // of the first task
};

// Converts Inputs (pictures of Width x Height) at once with Profile, split on or off.
TMeasure Convert(TProfile& profile, const std::vector<std::string>& inputs, int width, int height,
                 const std::string& outputDir, bool split) {
  TFFEncoder encoder;
  encoder.SetSplitLongFiles(split);
  TMeasure measure;
  // The decoder serves only to probe the file for its name, streams and duration, and is gone
  // before the clock starts.
  for (const std::string& input : inputs) {
    TFFDecoder decoder;
    if (!decoder.LoadFile(input)) throw std::runtime_error(decoder.LastErrorMessage());
    TFileStreamInfo info;
    decoder.GetFileStreamInfo(info);
    TMediaInfo item;
    item.FilePath = decoder.GetFileName();
    item.FileName = std::filesystem::path(item.FilePath).filename().string();
    // The size comes from the caller and not from the probe, so Width and Height must be those of
    // every input.
    item.SourceSize = std::to_string(width) + "x" + std::to_string(height);
    item.SourcePicture = {width, height};
    ApplyProfile(item, &profile);
    EstimateOutputSize(item, info.Duration);
    TInputOptions in = BuildInputOptions(item, {decoder.GetFileName(), {}, info.Duration});
    TOutputOptions out = BuildOutputOptions(item, outputDir);
    const int index = encoder.AddTask(in.FileName, &in);
    // A refused task ends the bench with an exception, as a run with fewer tasks than asked would
    // give times that can't be compared.
    if (index < 0 || !encoder.SetOutputFile(index, out.FileName, &out)) throw std::runtime_error(encoder.LastErrMsg());
    measure.Outputs.push_back(out.FileName);
  }
  bool ended = false;
  // A negative TaskIndex reports the end of the whole run and releases the wait below; other
  // values report a single task.
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0)
      ended = true;
    else if (!info.Finished)
      measure.AllFinished = false;
  });
  std::atomic<bool> sampling{true};
  // The sampler is the only writer, so a plain load, max and store loses no update. A peak that
  // rises and falls between two samples, 50 ms apart, is not seen.
  std::atomic<long> peakKb{0};
  std::thread sampler([&] {
    while (sampling) {
      peakKb = std::max(peakKb.load(), WorkersResidentKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // RUSAGE_CHILDREN covers children that have ended and been waited for. Both counters run from
  // the start of the process, so the value taken here removes the earlier runs and the making of
  // the clips.
  const double cpuStart = CpuSeconds() + CpuSeconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  encoder.StartTask(AvailableHardwareThreads());
  while (!ended) WaitAndSynchronize(std::chrono::milliseconds(20));
  measure.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.Cpu = CpuSeconds() + CpuSeconds(RUSAGE_CHILDREN) - cpuStart;
  // Stopped after both clocks are read: the join may wait for the sampler's last sleep, which must
  // not count as wall time. The join also makes the peak final before it is read.
  sampling = false;
  sampler.join();
  measure.PeakMb = static_cast<double>(peakKb) / 1024.0;
  // Copied before ClearTasks removes the tasks. Reading task 0 needs at least one input.
  measure.Segments = encoder.Task(0).Segments;
  encoder.ClearTasks();
  return measure;
}

// The luma planes of a file's pictures whose numbers Keep asks for.
std::map<int, std::vector<uint8_t>> DecodeLuma(const std::string& fileName, const std::function<bool(int)>& keep,
                                               int& pictures) {
  std::map<int, std::vector<uint8_t>> luma;
  // Set before the first early return, so a file that can't be opened gives an empty map and a
  // count of 0.
  pictures = 0;
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, fileName, nullptr, nullptr) < 0) return luma;
  // Takes ownership only after a successful open; from here each return closes the input.
  TFormatInputPtr context(opened);
  if (av::avformat_find_stream_info(context.get(), nullptr) < 0) return luma;
  const int stream = av::av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return luma;
  TCodecContextPtr decoder(av::avcodec_alloc_context3(nullptr));
  av::avcodec_parameters_to_context(decoder.get(), context->streams[stream]->codecpar);
  // Zero lets FFmpeg choose the number of threads; it has to be set before avcodec_open2.
  decoder->thread_count = 0;
  if (av::avcodec_open2(decoder.get(), av::avcodec_find_decoder(decoder->codec_id), nullptr) < 0) return luma;
  TPacketPtr packet(av::av_packet_alloc());
  TFramePtr frame(av::av_frame_alloc());
  // Takes out the pictures that are ready, until the decoder wants more input or is at its end;
  // both come back as negative values. The frame is reused for each.
  const auto drain = [&] {
    while (av::avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
      // Keep limits the memory: a 1920x1080 luma plane is about 2 MB, so 1500 of them would need
      // some 3 GB, while every tenth needs about 311 MB.
      if (keep(pictures)) {
        std::vector<uint8_t>& plane = luma[pictures];
        plane.resize(static_cast<size_t>(frame->width) * frame->height);
        // Copied row by row because linesize may exceed the width through padding. The stored
        // plane has no gaps, so planes from two decoders compare byte by byte.
        for (int y = 0; y < frame->height; ++y)
          std::copy_n(frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0], frame->width,
                      plane.begin() + static_cast<ptrdiff_t>(y) * frame->width);
      }
      // Counts skipped pictures too: the number stays the position in the file, and the final
      // count covers the whole file whatever Keep asks for.
      ++pictures;
      av::av_frame_unref(frame.get());
    }
  };
  while (av::av_read_frame(context.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      av::avcodec_send_packet(decoder.get(), packet.get());
      drain();
    }
    av::av_packet_unref(packet.get());
  }
  // A null packet flushes the decoder. Without it the pictures it still holds back for reordering
  // or threading would be missing from the end and from the count.
  av::avcodec_send_packet(decoder.get(), nullptr);
  drain();
  return luma;
}

// Averages the decibels of the single pictures, not their errors. Pictures found in one map only,
// or of different size, are left out.
double MeanPsnr(const std::map<int, std::vector<uint8_t>>& a, const std::map<int, std::vector<uint8_t>>& b) {
  double sum = 0;
  int count = 0;
  for (const auto& [number, plane] : a) {
    const auto other = b.find(number);
    if (other == b.end() || other->second.size() != plane.size()) continue;
    double error = 0;
    for (size_t i = 0; i < plane.size(); ++i)
      error += (double(plane[i]) - other->second[i]) * (double(plane[i]) - other->second[i]);
    const double mse = error / static_cast<double>(plane.size());
    // Equal planes would divide by zero, so they count as 99 dB. A mean squared error of 4 gives
    // 10 x log10(65025 / 4), about 42.1 dB.
    sum += mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    ++count;
  }
  // With no picture in common the result is 0 and not a division by zero.
  return count > 0 ? sum / count : 0;
}

int Run() {
  TFFLogger logger;
  logger.SetLogLevel(llQuiet);
  logger.SetTriggerEventInMainThread(false);
  if (!LoadBenchLibraries()) return 1;
  TPfDataAdapter adapter;
  TProfile* profile = adapter.FindProfile(kProfileId);
  if (profile == nullptr) {
    std::fprintf(stderr, "profile %s not in the catalogue: %s\n", kProfileId, adapter.LoadError().c_str());
    return 1;
  }
  const unsigned hardware = static_cast<unsigned>(AvailableHardwareThreads());
  std::printf("segment bench, %u hardware threads, load average before: %s\n", hardware, LoadAverageText().c_str());
  bool ok = true;
  // One miss keeps ok false for the rest of the run, and so decides the exit code, while the later
  // figures are still printed.
  const auto verdict = [&ok](bool pass) {
    ok = ok && pass;
    return pass ? "ok" : "MISSED";
  };

  // (a) One long file.
  const std::string input = LongInput();
  const test::TScratchFolder scratch;
  const TMeasure split = Convert(*profile, {input}, 1920, 1080, scratch.Path(), true);
  const TMeasure whole = Convert(*profile, {input}, 1920, 1080, scratch.Path(), false);
  std::printf("(a) 60 s 1920x1080 H.264/AAC -> %s, %zu segments from", kProfileId, split.Segments.size());
  for (const TSegment& segment : split.Segments) std::printf(" %.1f s", static_cast<double>(segment.Start) / 1e6);
  std::printf("\n");
  // Busy is CPU over wall x threads: 76 CPU seconds in 10 s on 8 threads are 95 %.
  const auto row = [hardware](const char* name, const TMeasure& m) {
    std::printf("  %-28s wall %7.2f s  cpu %8.2f s  busy %5.1f %%  workers' peak %7.0f MB%s\n", name, m.Wall, m.Cpu,
                100 * m.Cpu / (m.Wall * hardware), m.PeakMb, m.AllFinished ? "" : "  (a task did not finish)");
  };
  row("split", split);
  row("one task, automatic threads", whole);
  std::vector<int> joins;
  // Start is in microseconds and a picture at 25 fps lasts 40,000 of them: a segment from 12 s
  // begins at picture 300. The loop skips segment 0, which starts the file and joins nothing.
  for (size_t i = 1; i < split.Segments.size(); ++i)
    joins.push_back(static_cast<int>(split.Segments[i].Start / 40'000));
  // For a join at picture 300 this keeps 288 to 312, one second around it. Without joins nothing
  // is kept and the PSNR is printed as 0.
  const auto nearJoin = [&joins](int number) {
    for (const int join : joins)
      if (std::abs(number - join) <= 12) return true;
    return false;
  };
  const auto everyTenth = [](int number) { return number % 10 == 0; };
  int splitPictures = 0;
  int wholePictures = 0;
  const double joinPsnr = MeanPsnr(DecodeLuma(split.Outputs[0], nearJoin, splitPictures),
                                   DecodeLuma(whole.Outputs[0], nearJoin, wholePictures));
  // Decodes both files again with the other filter. The counts are written anew with the same
  // meaning, as they don't depend on the filter.
  const double filePsnr = MeanPsnr(DecodeLuma(split.Outputs[0], everyTenth, splitPictures),
                                   DecodeLuma(whole.Outputs[0], everyTenth, wholePictures));
  const double wallRatio = split.Wall / whole.Wall;
  const double cpuRatio = split.Cpu / whole.Cpu;
  std::printf("  pictures: split %d, one task %d\n", splitPictures, wholePictures);
  std::printf("  wall split / one task     %5.2f  (target <= 0.55: %s)\n", wallRatio, verdict(wallRatio <= 0.55));
  std::printf("  cpu split / one task      %5.2f  (target <= 1.10: %s)\n", cpuRatio, verdict(cpuRatio <= 1.10));
  std::printf("  workers' peak memory      %5.0f MB (target <= 3072: %s)\n", split.PeakMb,
              verdict(split.PeakMb <= 3072));
  std::printf("  PSNR split against one task: %.2f dB at the joins (+-12 pictures), %.2f dB over the file\n", joinPsnr,
              filePsnr);
  // Different picture counts mean that pictures were lost or doubled, which the PSNR alone would
  // not tell. The PSNR itself is only printed and has no target.
  ok = ok && split.AllFinished && whole.AllFinished && splitPictures == wholePictures;

  // (b) A batch of eight.
  const std::vector<std::string> inputs = BatchInputs();
  const test::TScratchFolder batchScratch;
  const TMeasure batchSplit = Convert(*profile, inputs, 1280, 720, batchScratch.Path(), true);
  const TMeasure batchWhole = Convert(*profile, inputs, 1280, 720, batchScratch.Path(), false);
  std::printf("(b) 8 x 20 s 1280x720 H.264/AAC -> %s, all at once\n", kProfileId);
  row("split on", batchSplit);
  row("split off", batchWhole);
  // Only the run with split on has to keep the threads busy; the other one serves as the measure
  // for its wall time.
  const double busy = batchSplit.Cpu / (batchSplit.Wall * hardware);
  std::printf("  busy with split           %5.1f %% (target >= 95 %%: %s)\n", 100 * busy, verdict(busy >= 0.95));
  std::printf("  wall split on / off       %5.2f  (target < 1.00: %s)\n", batchSplit.Wall / batchWhole.Wall,
              verdict(batchSplit.Wall < batchWhole.Wall));
  std::printf("load average after: %s\n", LoadAverageText().c_str());
  return ok && batchSplit.AllFinished && batchWhole.AllFinished ? 0 : 1;
}

}  // namespace
}  // namespace zephrion::bench

int main() {
  return zephrion::bench::RunBench([] { return zephrion::bench::Run(); });
}
