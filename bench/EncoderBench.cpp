// Batch speed of the encoder component: eight generated 20-second 720p H.264/AAC files converted with the
// catalogue's H.264/AAC MP4 profile (a) one after another and (b) all at once, both with automatic
// threads and each task in its worker process as the programs run them, (c) all at once in this process
// (the same jobs and thread shares), and one file with automatic threads against one thread; plus the
// time a worker takes to start: on its own (spawned, or spawned ahead and sent its job) and through the
// component, which keeps a worker ready (the first task of a batch, and the next one), each against the
// same task run in this process. Prints wall times, CPU utilisation (user + sys of this process and its
// workers over wall x hardware threads, from the start to the end of the last task) and the ratios,
// with the targets they are held to, and the machine's load average before and after (the figures are
// ratios within one run so that a shared machine's load weighs on both sides alike).
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSetup.h"
#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "encoder/WorkerProcess.h"
#include "media/AppFolders.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/MainThread.h"
#include "media/Processors.h"
#include "model/JobBuilder.h"
#include "model/PFTools.h"
#include "model/PfDataAdapter.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::bench {
namespace {

constexpr int kBatchSize = 8;
constexpr const char* kProfileId = "mp4_h264";

// The threads of this process that are running or ready to run, the sampling one left out, capped at the
// hardware threads: the work the batch offers the machine, whatever other programs take of it.
int RunnableThreads(int hardware) {
  int runnable = 0;
  DIR* folder = ::opendir("/proc/self/task");
  if (folder == nullptr) return 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    if (name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'R') ++runnable;
  }
  ::closedir(folder);
  return std::clamp(runnable - 1, 0, hardware);
}

// Samples RunnableThreads every 20 ms while it lives.
class TDemandSampler {
 public:
  explicit TDemandSampler(int hardware)
      : Worker([this, hardware] {
          while (!Done) {
            Sum += RunnableThreads(hardware);
            ++Samples;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~TDemandSampler() { Stop(); }
  TDemandSampler(const TDemandSampler&) = delete;
  TDemandSampler& operator=(const TDemandSampler&) = delete;
  // The mean of the samples.
  double Stop() {
    Done = true;
    if (Worker.joinable()) Worker.join();
    return Samples > 0 ? static_cast<double>(Sum) / Samples : 0;
  }

 private:
  std::atomic<bool> Done{false};
  long long Sum = 0;
  long long Samples = 0;
  std::thread Worker;
};

struct TMeasure {
  double Wall = 0;
  double Cpu = 0;
  double Runnable = 0;  // mean threads running or ready to run
  double FirstEnd = 0;  // seconds from the start to the first task's end
  bool AllFinished = true;
  double Utilisation(unsigned hardware) const { return Cpu / (Wall * hardware); }
  double Demand(unsigned hardware) const { return Runnable / hardware; }
};

// Eight files of the same pattern, so that the tasks weigh the same and the batch measures the component's
// scheduling rather than the spread of the contents.
std::vector<std::string> MakeInputs() {
  std::vector<std::string> inputs;
  for (int i = 0; i < kBatchSize; ++i) {
    inputs.push_back(bench::BenchClip("bench/batch_720p_20s_testsrc2_" + std::to_string(i) + ".mp4", "libx264", "aac",
                                      1280, 720, 20));
  }
  return inputs;
}

struct TBenchJob {
  TInputOptions Input;
  TOutputOptions Output;
};

// The option records the file list builds for Input with Profile.
TBenchJob BuildJob(TProfile& profile, const std::string& input, const std::string& outputDir) {
  TFFDecoder decoder;
  if (!decoder.LoadFile(input)) throw std::runtime_error(decoder.LastErrorMessage());
  TMediaInfo item;
  item.FilePath = decoder.GetFileName();
  item.FileName = std::filesystem::path(item.FilePath).filename().string();
  item.SourceSize = "1280x720";
  item.SourcePicture = {1280, 720};
  ApplyProfile(item, &profile);
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  EstimateOutputSize(item, info.Duration);
  return {BuildInputOptions(item, {decoder.GetFileName(), {}, info.Duration}), BuildOutputOptions(item, outputDir)};
}

TWorkerJob WorkerJob(const TBenchJob& job, int threads) {
  TWorkerJob worker;
  worker.LogLevel = llQuiet;
  worker.InputName = job.Input.FileName;
  worker.InputOptions = job.Input;
  worker.Outputs.push_back({job.Output.FileName, job.Output});
  worker.ThreadCount = threads;
  return worker;
}

// Every event of a worker until it closes its end; false when its task did not finish.
bool FollowWorker(TWorkerProcess& worker, std::chrono::steady_clock::time_point* started = nullptr) {
  bool finished = false;
  while (std::optional<TWorkerFrame> frame = worker.Channel().Receive()) {
    if (frame->Kind == TWorkerFrameKind::Started && started != nullptr) *started = std::chrono::steady_clock::now();
    if (frame->Kind == TWorkerFrameKind::Terminate)
      finished = std::get<TTerminateInfo>(DecodeEvent(frame->Kind, frame->Payload)).Finished;
  }
  worker.Wait();
  return finished;
}

// Milliseconds to a worker's started event for a short job: from spawning it (it loads the libraries,
// opens the files and starts the task), and from sending the job to a worker spawned a second earlier (its
// libraries loaded while it waited), against the same AddTask, SetOutputFile and StartTask in this
// process; medians of Runs.
struct TStartCost {
  double Worker = 0;
  double Ahead = 0;
  double InProcess = 0;
};
// From spawning the worker (Ahead 0) or from sending the job to a worker spawned Ahead earlier.
double MillisecondsToStarted(const TBenchJob& job, std::chrono::milliseconds ahead) {
  const std::vector<uint8_t> message = EncodeJob(WorkerJob(job, 1));
  auto from = std::chrono::steady_clock::now();
  TWorkerProcess process;
  if (ahead.count() > 0) {
    std::this_thread::sleep_for(ahead);
    from = std::chrono::steady_clock::now();
  }
  process.Channel().Send(TWorkerFrameKind::Job, message);
  process.Channel().Send(TWorkerFrameKind::Stop);
  std::chrono::steady_clock::time_point started = from;
  FollowWorker(process, &started);
  return std::chrono::duration<double, std::milli>(started - from).count();
}
TStartCost MeasureStart(TProfile& profile, const std::string& input, const std::string& outputDir, int runs) {
  std::vector<double> worker, ahead, inProcess;
  for (int i = 0; i < runs; ++i) {
    worker.push_back(MillisecondsToStarted(BuildJob(profile, input, outputDir), std::chrono::milliseconds(0)));
    ahead.push_back(MillisecondsToStarted(BuildJob(profile, input, outputDir), std::chrono::milliseconds(1000)));
    TBenchJob again = BuildJob(profile, input, outputDir);
    again.Output.AudioHook = true;
    TFFEncoder encoder;
    encoder.SetOnAudioHook([](TCustomEncoder*, int, int64_t, uint8_t* const*, int, int, int, TSampleFormat) {});
    bool ended = false;
    encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) { ended = ended || info.TaskIndex < 0; });
    const auto before = std::chrono::steady_clock::now();
    const int index = encoder.AddTask(again.Input.FileName, &again.Input);
    if (index < 0 || !encoder.SetOutputFile(index, again.Output.FileName, &again.Output))
      throw std::runtime_error(encoder.LastErrMsg());
    encoder.SetThreadsPerTask(1);
    encoder.StartTask(1);
    inProcess.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    encoder.StopTasks(true);
    while (!ended) WaitAndSynchronize(std::chrono::milliseconds(5));
  }
  return {Median(worker), Median(ahead), Median(inProcess)};
}

// Milliseconds from the start of a task to its first progress event through the component, in a worker
// (the worker started ahead) or in this process (the bench's audio hook keeps it here), with the same
// progress interval; the difference is what the worker adds to a task's start. First: the first task of a
// one-file batch, from StartTask (its worker was started ahead at AddTask). Next: the second task of a
// batch that runs one at a time, from its start when the first (one second of output) ended.
enum class TStartKind { First, Next };
double MillisecondsToProgress(TProfile& profile, const std::string& input, const std::string& outputDir,
                              TStartKind kind, bool inWorker) {
  TFFEncoder encoder;
  encoder.SetTriggerEventInMainThread(false);
  encoder.SetProgressInterval(100);
  if (!inWorker)
    encoder.SetOnAudioHook([](TCustomEncoder*, int, int64_t, uint8_t* const*, int, int, int, TSampleFormat) {});
  const int measured = kind == TStartKind::First ? 0 : 1;
  for (int i = 0; i <= measured; ++i) {
    TBenchJob job = BuildJob(profile, input, outputDir);
    job.Output.AudioHook = !inWorker;
    if (i < measured) job.Output.RecordingTime = 1000000;
    const int index = encoder.AddTask(job.Input.FileName, &job.Input);
    if (index < 0 || !encoder.SetOutputFile(index, job.Output.FileName, &job.Output))
      throw std::runtime_error(encoder.LastErrMsg());
  }
  using TClock = std::chrono::steady_clock;
  std::mutex lock;
  std::condition_variable changed;
  std::optional<TClock::time_point> from, progressed;
  bool ended = false;
  encoder.SetOnTaskStart([&](TCustomEncoder*, int index) {
    std::lock_guard<std::mutex> guard(lock);
    if (index == measured && kind == TStartKind::Next) from = TClock::now();
  });
  encoder.SetOnProgress([&](TCustomEncoder*, TProgressInfo* info) {
    std::lock_guard<std::mutex> guard(lock);
    if (info->TaskIndex == measured && !progressed) progressed = TClock::now();
    changed.notify_all();
  });
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    std::lock_guard<std::mutex> guard(lock);
    ended = ended || info.TaskIndex < 0;
    changed.notify_all();
  });
  encoder.SetThreadsPerTask(1);
  if (kind == TStartKind::First) from = TClock::now();
  encoder.StartTask(1);
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return progressed || ended; });
  }
  encoder.StopTasks(true);
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [&] { return ended; });
  if (!from || !progressed) throw std::runtime_error("the measured task gave no progress");
  return std::chrono::duration<double, std::milli>(*progressed - *from).count();
}

// Medians of Runs: the start cost a worker adds (worker minus in-process) for the first and the next task.
struct TComponentStart {
  double FirstWorker = 0, FirstHere = 0, NextWorker = 0, NextHere = 0;
};
TComponentStart MeasureComponentStart(TProfile& profile, const std::string& input, const std::string& outputDir,
                                      int runs) {
  std::vector<double> firstWorker, firstHere, nextWorker, nextHere;
  for (int i = 0; i < runs; ++i) {
    firstWorker.push_back(MillisecondsToProgress(profile, input, outputDir, TStartKind::First, true));
    firstHere.push_back(MillisecondsToProgress(profile, input, outputDir, TStartKind::First, false));
    nextWorker.push_back(MillisecondsToProgress(profile, input, outputDir, TStartKind::Next, true));
    nextHere.push_back(MillisecondsToProgress(profile, input, outputDir, TStartKind::Next, false));
  }
  return {Median(firstWorker), Median(firstHere), Median(nextWorker), Median(nextHere)};
}

// Where the component runs the tasks: in worker processes (as the programs do), or in this process (a task
// whose output asks for a hook the application handles runs here; the bench's audio hook does nothing).
enum class TRunPlace { Workers, Here };

// Converts Inputs with Profile: MaxRunning as StartTask takes it, ThreadsPerTask as the property. The CPU
// counts this process and its workers; the runnable threads are sampled in this process only.
TMeasure Convert(TProfile& profile, const std::vector<std::string>& inputs, const std::string& outputDir,
                 int maxRunning, int threadsPerTask, TRunPlace place = TRunPlace::Workers) {
  TFFEncoder encoder;
  encoder.SetThreadsPerTask(threadsPerTask);
  if (place == TRunPlace::Here)
    encoder.SetOnAudioHook([](TCustomEncoder*, int, int64_t, uint8_t* const*, int, int, int, TSampleFormat) {});
  for (const std::string& input : inputs) {
    TBenchJob job = BuildJob(profile, input, outputDir);
    job.Output.AudioHook = place == TRunPlace::Here;
    const int index = encoder.AddTask(job.Input.FileName, &job.Input);
    if (index < 0 || !encoder.SetOutputFile(index, job.Output.FileName, &job.Output))
      throw std::runtime_error(encoder.LastErrMsg());
  }
  TMeasure measure;
  bool ended = false;
  const auto start = std::chrono::steady_clock::now();
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
      ended = true;
      return;
    }
    if (!info.Finished) measure.AllFinished = false;
    if (measure.FirstEnd == 0)
      measure.FirstEnd = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  const double cpuStart = CpuSeconds() + CpuSeconds(RUSAGE_CHILDREN);
  TDemandSampler sampler(AvailableHardwareThreads());
  encoder.StartTask(maxRunning);
  while (!ended) WaitAndSynchronize(std::chrono::milliseconds(20));
  measure.Runnable = sampler.Stop();
  measure.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The workers are reaped before the final event: their CPU is in the children's count by now.
  measure.Cpu = CpuSeconds() + CpuSeconds(RUSAGE_CHILDREN) - cpuStart;
  return measure;
}

int Run() {
  TFFLogger logger;
  logger.SetLogLevel(llQuiet);
  logger.SetTriggerEventInMainThread(false);
  if (!bench::LoadBenchLibraries()) return 1;
  TPfDataAdapter adapter;
  TProfile* profile = adapter.FindProfile(kProfileId);
  if (profile == nullptr) {
    std::fprintf(stderr, "profile %s not in the catalogue below %s: %s\n", kProfileId, adapter.AppDir().c_str(),
                 adapter.LoadError().c_str());
    return 1;
  }
  const unsigned hardware = static_cast<unsigned>(AvailableHardwareThreads());
  const auto printLoad = [](const char* when) {
    std::printf("load average %s: %s\n", when, LoadAverageText().c_str());
  };
  printLoad("before");
  std::printf("encoder batch bench: %d x 20 s 1280x720 H.264/AAC -> profile %s, %u hardware threads\n", kBatchSize,
              kProfileId, hardware);
  const std::vector<std::string> inputs = MakeInputs();
  const test::TScratchFolder scratch;
  const std::string outputDir = scratch.Path();

  const TMeasure sequential = Convert(*profile, inputs, outputDir, 0, 0);
  const TMeasure parallel = Convert(*profile, inputs, outputDir, kBatchSize, 0);
  const std::vector<std::string> one{inputs.front()};
  const TMeasure singleAuto = Convert(*profile, one, outputDir, 1, 0);
  const TMeasure singleOne = Convert(*profile, one, outputDir, 1, 1);
  const test::TScratchFolder hereScratch;
  const TMeasure here = Convert(*profile, inputs, hereScratch.Path(), kBatchSize, 0, TRunPlace::Here);
  const test::TScratchFolder workerScratch;
  const TStartCost startCost = MeasureStart(*profile, inputs.front(), workerScratch.Path(), 11);
  const TComponentStart componentStart = MeasureComponentStart(*profile, inputs.front(), workerScratch.Path(), 9);

  // The runnable threads are sampled in this process only: for the batch that runs here.
  const auto row = [hardware](const char* name, const TMeasure& m, bool sampled = false) {
    char runnable[32] = "  n/a";
    if (sampled) std::snprintf(runnable, sizeof runnable, "%5.1f", 100 * m.Demand(hardware));
    std::printf("  %-40s wall %7.2f s  cpu %8.2f s  utilisation %5.1f %%  runnable %s %%%s\n", name, m.Wall, m.Cpu,
                100 * m.Utilisation(hardware), runnable, m.AllFinished ? "" : "  (a task did not finish)");
  };
  row("(a) one after another, automatic", sequential);
  row("(b) all at once, automatic", parallel);
  std::printf("  (b) first task ended after %.2f s of %.2f s\n", parallel.FirstEnd, parallel.Wall);
  row("(c) all at once, in this process", here, true);
  row("single task, automatic threads", singleAuto);
  row("single task, one thread", singleOne);

  const double batchRatio = sequential.Wall / parallel.Wall;
  const double threadSpeedUp = singleOne.Wall / singleAuto.Wall;
  bool ok = sequential.AllFinished && parallel.AllFinished && singleAuto.AllFinished && singleOne.AllFinished &&
            here.AllFinished;
  const auto verdict = [&ok](bool pass) {
    ok = ok && pass;
    return pass ? "ok" : "MISSED";
  };
  printLoad("after");
  std::printf("ratio (a) wall / (b) wall             %5.2f  (target >= 1.30: %s)\n", batchRatio,
              verdict(batchRatio >= 1.3));
  std::printf("(b) utilisation                       %5.1f %% (target >= 90 %%: %s)\n",
              100 * parallel.Utilisation(hardware), verdict(parallel.Utilisation(hardware) >= 0.9));
  // On a machine other programs load, the utilisation is bounded by what they leave; the threads the
  // batch keeps running or ready to run show what it offers.
  std::printf("(c) threads running or ready          %5.1f %% of the hardware threads (target >= 90 %%: %s)\n",
              100 * here.Demand(hardware), verdict(here.Demand(hardware) >= 0.9));
  std::printf("(b) cpu / (c) cpu (workers / one process) %5.3f  (target <= 1.02: %s)\n", parallel.Cpu / here.Cpu,
              verdict(parallel.Cpu / here.Cpu <= 1.02));
  std::printf("worker spawned to its started event    %5.1f ms, in process %5.1f ms: start cost %5.1f ms\n",
              startCost.Worker, startCost.InProcess, startCost.Worker - startCost.InProcess);
  std::printf("worker spawned ahead, job to started   %5.1f ms: start cost %5.1f ms\n", startCost.Ahead,
              startCost.Ahead - startCost.InProcess);
  // Through the component, with the worker it keeps ready: to the task's first progress, against the same
  // task in this process.
  const double firstCost = componentStart.FirstWorker - componentStart.FirstHere;
  const double nextCost = componentStart.NextWorker - componentStart.NextHere;
  std::printf("first task, StartTask to first progress: worker %5.1f ms, in process %5.1f ms: start cost %5.1f ms\n",
              componentStart.FirstWorker, componentStart.FirstHere, firstCost);
  std::printf(
      "next task, its start to first progress: worker %5.1f ms, in process %5.1f ms: start cost %5.1f ms "
      "(target <= 50: %s)\n",
      componentStart.NextWorker, componentStart.NextHere, nextCost, verdict(nextCost <= 50));
  if (hardware >= 8)
    std::printf("single task one thread / automatic    %5.2f  (target >= 4.00: %s)\n", threadSpeedUp,
                verdict(threadSpeedUp >= 4.0));
  else
    std::printf("single task one thread / automatic    %5.2f  (no target below 8 hardware threads)\n", threadSpeedUp);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zephrion::bench

int main() {
  return zephrion::bench::RunBench([] { return zephrion::bench::Run(); });
}
