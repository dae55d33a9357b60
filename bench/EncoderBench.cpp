// Batch speed of the encoder component: eight generated 20-second 720p H.264/AAC files converted with the
// catalogue's H.264/AAC MP4 profile (a) one after another and (b) all at once, both with automatic
// threads, (c) all at once with each task in its own worker process (the same jobs and thread shares),
// and one file with automatic threads against one thread; plus the time a worker takes to start. Prints
// wall times, CPU utilisation
// (user + sys over wall x hardware threads, from the start to the end of the last task) and the ratios,
// with the targets they are held to, and the machine's load average before and after (the figures are
// ratios within one run so that a shared machine's load weighs on both sides alike).
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSetup.h"
#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "encoder/ThreadBudget.h"
#include "encoder/WorkerProcess.h"
#include "media/Processors.h"
#include "media/AppFolders.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/MainThread.h"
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

// (c): every input in its own worker at once, each with the thread share the component gives it.
TMeasure ConvertInWorkers(TProfile& profile, const std::vector<std::string>& inputs, const std::string& outputDir) {
  std::vector<TWorkerJob> jobs;
  TThreadBudget budget(AvailableHardwareThreads());
  const int count = static_cast<int>(inputs.size());
  for (int i = 0; i < count; ++i)
    jobs.push_back(WorkerJob(BuildJob(profile, inputs[i], outputDir), budget.Take(count - i, count)));
  TMeasure measure;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds() + CpuSeconds(RUSAGE_CHILDREN);
  std::vector<std::unique_ptr<TWorkerProcess>> workers;
  std::vector<std::thread> followers;
  std::atomic<int> finished{0};
  for (const TWorkerJob& job : jobs) {
    workers.push_back(std::make_unique<TWorkerProcess>());
    TWorkerProcess& worker = *workers.back();
    worker.Channel().Send(TWorkerFrameKind::Job, EncodeJob(job));
    followers.emplace_back([&worker, &finished] {
      if (FollowWorker(worker)) ++finished;
    });
  }
  for (std::thread& follower : followers) follower.join();
  measure.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.Cpu = CpuSeconds() + CpuSeconds(RUSAGE_CHILDREN) - cpuStart;
  measure.AllFinished = finished == count;
  return measure;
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
    const TBenchJob again = BuildJob(profile, input, outputDir);
    TFFEncoder encoder;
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

// Converts Inputs with Profile: MaxRunning as StartTask takes it, ThreadsPerTask as the property.
TMeasure Convert(TProfile& profile, const std::vector<std::string>& inputs, const std::string& outputDir,
                 int maxRunning, int threadsPerTask) {
  TFFEncoder encoder;
  encoder.SetThreadsPerTask(threadsPerTask);
  for (const std::string& input : inputs) {
    const TBenchJob job = BuildJob(profile, input, outputDir);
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
  const double cpuStart = CpuSeconds();
  TDemandSampler sampler(AvailableHardwareThreads());
  encoder.StartTask(maxRunning);
  while (!ended) WaitAndSynchronize(std::chrono::milliseconds(20));
  measure.Runnable = sampler.Stop();
  measure.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.Cpu = CpuSeconds() - cpuStart;
  return measure;
}

int Run() {
  TFFLogger logger;
  logger.SetLogLevel(llQuiet);
  logger.SetTriggerEventInMainThread(false);
  if (!bench::LoadBenchLibraries()) return 1;
  TPfDataAdapter adapter;
  TProfile* profile = nullptr;
  for (const auto& catalog : adapter.General().Catalogs())
    for (const auto& candidate : catalog->Profiles)
      if (candidate->UniqueId == kProfileId) profile = candidate.get();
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
  const test::TScratchFolder workerScratch;
  const TMeasure workers = ConvertInWorkers(*profile, inputs, workerScratch.Path());
  const TStartCost startCost = MeasureStart(*profile, inputs.front(), workerScratch.Path(), 11);

  // The runnable threads are sampled in this process only: not for the batch in worker processes.
  const auto row = [hardware](const char* name, const TMeasure& m, bool sampled = true) {
    char runnable[32] = "  n/a";
    if (sampled) std::snprintf(runnable, sizeof runnable, "%5.1f", 100 * m.Demand(hardware));
    std::printf("  %-40s wall %7.2f s  cpu %8.2f s  utilisation %5.1f %%  runnable %s %%%s\n", name, m.Wall, m.Cpu,
                100 * m.Utilisation(hardware), runnable, m.AllFinished ? "" : "  (a task did not finish)");
  };
  row("(a) one after another, automatic", sequential);
  row("(b) all at once, automatic", parallel);
  std::printf("  (b) first task ended after %.2f s of %.2f s\n", parallel.FirstEnd, parallel.Wall);
  row("(c) all at once, one worker process each", workers, false);
  row("single task, automatic threads", singleAuto);
  row("single task, one thread", singleOne);

  const double batchRatio = sequential.Wall / parallel.Wall;
  const double threadSpeedUp = singleOne.Wall / singleAuto.Wall;
  bool ok = sequential.AllFinished && parallel.AllFinished && singleAuto.AllFinished && singleOne.AllFinished &&
            workers.AllFinished;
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
  std::printf("(b) threads running or ready          %5.1f %% of the hardware threads (target >= 90 %%: %s)\n",
              100 * parallel.Demand(hardware), verdict(parallel.Demand(hardware) >= 0.9));
  std::printf("(c) cpu / (b) cpu (workers / one process) %5.3f  (target <= 1.02: %s)\n", workers.Cpu / parallel.Cpu,
              verdict(workers.Cpu / parallel.Cpu <= 1.02));
  std::printf("worker spawned to its started event    %5.1f ms, in process %5.1f ms: start cost %5.1f ms\n",
              startCost.Worker, startCost.InProcess, startCost.Worker - startCost.InProcess);
  std::printf("worker spawned ahead, job to started   %5.1f ms: start cost %5.1f ms (target <= 50: %s)\n",
              startCost.Ahead, startCost.Ahead - startCost.InProcess,
              verdict(startCost.Ahead - startCost.InProcess <= 50));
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
