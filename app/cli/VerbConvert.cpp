// zephrion-cli convert --profile ID [options] FILE...: converts a batch of files with one profile of the
// catalogue, the way the file list does: each file is probed and admitted by the file list's rule, the
// profile and the overrides are applied to its item, the job builder makes its option records, and the
// encoder component runs one task per file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cli/CliSupport.h"
#include "decode/FFDecoder.h"
#include "encoder/FFEncoder.h"
#include "media/AppFolders.h"
#include "media/MainThread.h"
#include "model/ItemProbe.h"
#include "model/JobBuilder.h"
#include "model/PFTools.h"
#include "model/PfDataAdapter.h"

namespace zephrion::cli {
namespace {

constexpr int kExitInterrupted = 130;
constexpr const char* kNotSupported = "不是本产品所支持的输入视频格式,无法添加到列表.";
constexpr auto kTerminalRedraw = std::chrono::milliseconds(250);
constexpr int kPipeStepPercent = 10;  // without a terminal a task's line is printed at each tenth done

std::atomic<bool> Interrupted{false};

void OnInterrupt(int) { Interrupted = true; }

class TInterruptHandler {
 public:
  TInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &Previous);
  }
  ~TInterruptHandler() { ::sigaction(SIGINT, &Previous, nullptr); }
  TInterruptHandler(const TInterruptHandler&) = delete;
  TInterruptHandler& operator=(const TInterruptHandler&) = delete;

 private:
  struct sigaction Previous {};
};

// What the user asked to change after the profile's defaults.
struct TOverrides {
  std::optional<std::string> Video;
  std::optional<std::string> Audio;
  std::optional<std::string> Size;
  std::optional<std::string> Quality;
  std::optional<int64_t> Start;
  std::optional<int64_t> Length;
  std::optional<TCropEft> Crop;
  std::optional<int> Volume;
};

struct TConvertArgs {
  std::string ProfileId;
  std::string OutputDir;  // empty: the adapter's output folder
  std::string AppFolder;
  std::string LibFolder;
  int Parallel = 0;  // 0: every task at once
  int Threads = 0;
  TOverrides Overrides;
  std::vector<std::string> Files;
};

int ParseCount(const std::string& option, const std::string& value, int lowest) {
  size_t used = 0;
  int number = 0;
  try {
    number = std::stoi(value, &used);
  } catch (const std::logic_error&) {
    used = 0;
  }
  if (used != value.size() || value.empty() || number < lowest)
    throw std::invalid_argument(option + ": '" + value + "' is not a whole number of at least " +
                                std::to_string(lowest));
  return number;
}

// hh:mm:ss or hh:mm:ss.mmm, as microseconds.
int64_t ParseClock(const std::string& option, const std::string& value) {
  static const std::regex kClock(R"((\d+):([0-5]\d):([0-5]\d)(?:\.(\d{1,3}))?)");
  std::smatch parts;
  if (!std::regex_match(value, parts, kClock))
    throw std::invalid_argument(option + ": '" + value + "' is not a time of the form hh:mm:ss[.mmm]");
  std::string millis = parts[4].matched ? parts[4].str() : "0";
  millis.resize(3, '0');
  const int64_t seconds = std::stoll(parts[1]) * 3600 + std::stoll(parts[2]) * 60 + std::stoll(parts[3]);
  return seconds * 1000000 + std::stoll(millis) * 1000;
}

TCropEft ParseCrop(const std::string& value) {
  static const std::regex kCrop(R"((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?))");
  std::smatch parts;
  if (!std::regex_match(value, parts, kCrop))
    throw std::invalid_argument("--crop: '" + value + "' is not LEFT,TOP,RIGHT,BOTTOM in percent");
  TCropEft crop;
  crop.Enabled = true;
  crop.Left = std::stold(parts[1]);
  crop.Top = std::stold(parts[2]);
  crop.Right = std::stold(parts[3]);
  crop.Bottom = std::stold(parts[4]);
  if (crop.Left + crop.Right >= 100 || crop.Top + crop.Bottom >= 100)
    throw std::invalid_argument("--crop: '" + value + "' leaves nothing of the picture");
  return crop;
}

TConvertArgs ParseArgs(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  TConvertArgs parsed;
  parsed.ProfileId = TakeOption(args, "--profile").value_or("");
  if (parsed.ProfileId.empty()) throw std::invalid_argument("--profile ID is required");
  parsed.OutputDir = TakeOption(args, "--out").value_or("");
  parsed.AppFolder = TakeOption(args, "--app-dir").value_or(AppDir());
  if (parsed.AppFolder.back() != '/') parsed.AppFolder += '/';
  parsed.LibFolder = TakeOption(args, "--lib-dir").value_or(parsed.AppFolder + "LibAV");
  if (auto value = TakeOption(args, "--parallel")) parsed.Parallel = ParseCount("--parallel", *value, 1);
  if (auto value = TakeOption(args, "--threads")) parsed.Threads = ParseCount("--threads", *value, 0);
  TOverrides& o = parsed.Overrides;
  o.Video = TakeOption(args, "--video");
  o.Audio = TakeOption(args, "--audio");
  o.Size = TakeOption(args, "--size");
  if (o.Size && !std::regex_match(*o.Size, std::regex(R"([1-9]\d*x[1-9]\d*)")))
    throw std::invalid_argument("--size: '" + *o.Size + "' is not WIDTHxHEIGHT");
  o.Quality = TakeOption(args, "--quality");
  if (o.Quality && *o.Quality != "high" && *o.Quality != "normal" && *o.Quality != "low")
    throw std::invalid_argument("--quality: '" + *o.Quality + "' is not high, normal or low");
  if (auto value = TakeOption(args, "--start")) o.Start = ParseClock("--start", *value);
  if (auto value = TakeOption(args, "--length")) o.Length = ParseClock("--length", *value);
  if (o.Length && *o.Length <= 0) throw std::invalid_argument("--length must be longer than zero");
  if (auto value = TakeOption(args, "--crop")) o.Crop = ParseCrop(*value);
  if (auto value = TakeOption(args, "--volume")) o.Volume = ParseCount("--volume", *value, 0);
  for (const std::string& arg : args)
    if (arg.size() > 1 && arg[0] == '-') throw std::invalid_argument("unknown option: " + arg);
  parsed.Files = args;
  if (parsed.Files.empty()) throw std::invalid_argument("no input file given");
  return parsed;
}

TProfile* FindProfile(const TGeneral& general, const std::string& id) {
  for (const auto& catalog : general.Catalogs())
    for (const auto& profile : catalog->Profiles)
      if (profile->UniqueId == id) return profile.get();
  return nullptr;
}

template <typename Choices>
auto* FindChoice(const Choices& choices, const std::string& name) {
  for (const auto& choice : choices)
    if (choice->Name == name) return choice.get();
  return static_cast<typename Choices::value_type::pointer>(nullptr);
}

// The quick panel's quality rule: high takes the last bitrate of the choice, low the first, normal the
// choice's own ("default", resolved by the estimate).
void ApplyQuality(const std::string& quality, const TOptionalList& bitrates, std::string& bitrate) {
  if (!bitrates || bitrates->empty()) return;
  if (quality == "high")
    bitrate = bitrates->back();
  else if (quality == "low")
    bitrate = bitrates->front();
  else
    bitrate = "default";
}

void ApplyOverrides(TMediaInfo& item, const TOverrides& o, int64_t duration) {
  TProfile& profile = *item.Profile;
  if (o.Video) {
    ApplyVideoChoice(item, FindChoice(profile.VideoChoices, *o.Video));
  }
  if (o.Audio) {
    ApplyAudioChoice(item, FindChoice(profile.AudioChoices, *o.Audio));
  }
  if (o.Size) item.FrameSize = *o.Size;
  if (o.Quality) {
    if (!profile.VideoChoices.empty() && item.VideoChoice != nullptr)
      ApplyQuality(*o.Quality, item.VideoChoice->BitrateItems, item.VideoBitrate);
    if (item.AudioChoice != nullptr) ApplyQuality(*o.Quality, item.AudioChoice->BitrateItems, item.AudioBitrate);
  }
  if (o.Start || o.Length) {
    auto clip = std::make_unique<TDurationEft>();
    clip->Enabled = true;
    clip->StartTime = o.Start.value_or(0);
    if (o.Length) {
      clip->Duration = *o.Length;
    } else {
      if (duration <= 0) throw std::runtime_error("the file's length is unknown: give --length with --start");
      clip->Duration = duration - clip->StartTime;
    }
    if (clip->Duration <= 0) throw std::runtime_error("--start lies at or after the end of the file");
    item.Clip = std::move(clip);
  }
  if (o.Crop) item.Crop = std::make_unique<TCropEft>(*o.Crop);
  if (o.Volume) item.Volume = *o.Volume;
}

// One line per file at the end: its output and size, or why it failed.
struct TFileResult {
  std::string Input;
  std::string Output;
  int TaskIndex = -1;
  bool Done = false;  // the task reported its end
  bool Finished = false;
  std::string Error;
  std::string Note;  // of a finished task whose output came out short
};

std::string ClockText(double seconds) {
  if (seconds < 0) return "--:--:--";
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// The progress of every task: on a terminal one line per task redrawn in place, otherwise a task's line
// each time it has done another tenth, so that a log file stays short.
class TProgressPrinter {
 public:
  TProgressPrinter(const std::vector<TFileResult>& results, int progressIntervalMs)
      : Results(results), Terminal(::isatty(STDOUT_FILENO) == 1), Interval(progressIntervalMs) {}

  void Report(const TProgressInfo& info) {
    using namespace std::chrono;
    TTaskProgress& task = Tasks[info.TaskIndex];
    const auto now = steady_clock::now();
    if (!task.Seen) {
      task.Seen = true;
      task.Started = now - Interval;  // the first report comes one interval after the task began
    }
    task.Percent = info.TotalDuration > 0 ? static_cast<int>(info.CurrentTime * 100 / info.TotalDuration) : -1;
    if (task.Percent > 100) task.Percent = 100;
    task.Fps = info.Fps;
    task.Elapsed = duration<double>(now - task.Started).count();
    task.Left = task.Percent > 0 ? task.Elapsed * (100 - task.Percent) / task.Percent : -1;
    if (Terminal) {
      if (now - LastDraw >= kTerminalRedraw || info.CurrentInputFile == -1) Redraw(now);
      return;
    }
    const int step = task.Percent / kPipeStepPercent;
    if (step <= task.PrintedStep) return;
    task.PrintedStep = step;
    std::printf("%s\n", Line(info.TaskIndex, task).c_str());
    std::fflush(stdout);
  }

  // Leaves the terminal's cursor below the block.
  void Finish() {
    if (Terminal && DrawnLines > 0) Redraw(std::chrono::steady_clock::now());
  }

 private:
  struct TTaskProgress {
    bool Seen = false;
    std::chrono::steady_clock::time_point Started;
    int Percent = -1;
    int Fps = -1;
    double Elapsed = 0;
    double Left = -1;
    int PrintedStep = -1;
  };

  std::string Line(int taskIndex, const TTaskProgress& task) const {
    std::string name = "task " + std::to_string(taskIndex);
    for (const TFileResult& result : Results)
      if (result.TaskIndex == taskIndex) name = std::filesystem::path(result.Input).filename().string();
    char text[512];
    std::snprintf(text, sizeof text, "%-32.32s %3d%%  %4d fps  elapsed %s  left %s", name.c_str(),
                  task.Percent < 0 ? 0 : task.Percent, task.Fps < 0 ? 0 : task.Fps, ClockText(task.Elapsed).c_str(),
                  ClockText(task.Left).c_str());
    return text;
  }

  void Redraw(std::chrono::steady_clock::time_point now) {
    LastDraw = now;
    if (DrawnLines > 0) std::printf("\033[%dA", DrawnLines);
    for (const auto& [index, task] : Tasks) std::printf("\r%s\033[K\n", Line(index, task).c_str());
    DrawnLines = static_cast<int>(Tasks.size());
    std::fflush(stdout);
  }

  const std::vector<TFileResult>& Results;
  bool Terminal;
  std::chrono::milliseconds Interval;
  std::map<int, TTaskProgress> Tasks;
  std::chrono::steady_clock::time_point LastDraw;
  int DrawnLines = 0;
};

std::string FileSizeText(const std::string& fileName) {
  struct stat status {};
  if (::stat(fileName.c_str(), &status) != 0) return "missing";
  const std::string formatted = TPFTools::FormatSize(status.st_size);
  return (formatted.empty() ? "" : formatted + ", ") + std::to_string(static_cast<long long>(status.st_size)) +
         " bytes";
}

// Turns one file into a task; false with Result.Error set when it cannot take part.
bool AddFile(TFFEncoder& encoder, TProfile& profile, const TOverrides& overrides, const std::string& outputDir,
             TFileResult& result) {
  TFFDecoder decoder;
  if (!decoder.LoadFile(result.Input)) {
    result.Error = decoder.LastErrorMessage();
    return false;
  }
  if (!IsAcceptedInfoText(decoder.GetFileInfoText())) {
    result.Error = decoder.GetFileName() + kNotSupported;
    return false;
  }
  TFileStreamInfo info;
  decoder.GetFileStreamInfo(info);
  TMediaInfo item;
  ReadProbeResult(item, decoder.GetFileName(), decoder.GetFileInfoText(), info.Duration);
  try {
    ApplyProfile(item, &profile);
    ApplyOverrides(item, overrides, info.Duration);
    EstimateOutputSize(item, info.Duration);
    const TInputOptions input =
        BuildInputOptions(item, {decoder.GetFileName(), decoder.ForcedFormatName(), info.Duration});
    const TOutputOptions output = BuildOutputOptions(item, outputDir);
    result.Output = output.FileName;
    const int index = encoder.AddTask(input.FileName, &input);
    if (index < 0) {
      result.Error = encoder.LastErrMsg();
      return false;
    }
    if (!encoder.SetOutputFile(index, output.FileName, &output)) {
      result.Error = encoder.LastErrMsg();
      encoder.RemoveTask(index);
      return false;
    }
    result.TaskIndex = index;
    return true;
  } catch (const std::exception& error) {
    result.Error = error.what();
    return false;
  }
}

int RunConvert(const TCliArgs& arguments) {
  const TConvertArgs args = ParseArgs(arguments);
  // The result lines carry every task's error; the jobs' own chatter stays out of the progress display.
  TCliLog log(llQuiet);
  TInterruptHandler interrupt;
  Interrupted = false;

  TFFEncoder encoder;
  if (!encoder.LibrariesLoaded() && !encoder.LoadLibraries(args.LibFolder)) {
    std::fprintf(stderr, "%s\n", encoder.LastErrMsg().c_str());
    return 1;
  }
  TPfDataAdapter adapter(args.AppFolder);
  if (!adapter.LoadError().empty()) {
    std::fprintf(stderr, "%s\n", adapter.LoadError().c_str());
    return 1;
  }
  TProfile* profile = FindProfile(adapter.General(), args.ProfileId);
  if (profile == nullptr) {
    std::fprintf(stderr, "unknown profile: %s\n", args.ProfileId.c_str());
    return 2;
  }
  if (args.Overrides.Video && FindChoice(profile->VideoChoices, *args.Overrides.Video) == nullptr) {
    std::fprintf(stderr, "profile %s has no video choice named %s\n", profile->UniqueId.c_str(),
                 args.Overrides.Video->c_str());
    return 2;
  }
  if (args.Overrides.Audio && FindChoice(profile->AudioChoices, *args.Overrides.Audio) == nullptr) {
    std::fprintf(stderr, "profile %s has no audio choice named %s\n", profile->UniqueId.c_str(),
                 args.Overrides.Audio->c_str());
    return 2;
  }

  const std::string outputDir = args.OutputDir.empty() ? adapter.OutputDir() : args.OutputDir;
  std::error_code folderError;
  std::filesystem::create_directories(outputDir, folderError);
  if (!std::filesystem::is_directory(outputDir)) {
    std::fprintf(stderr, "cannot create the output folder %s: %s\n", outputDir.c_str(), folderError.message().c_str());
    return 1;
  }

  std::vector<TFileResult> results;
  for (const std::string& file : args.Files) {
    if (Interrupted) break;
    TFileResult& result = results.emplace_back();
    result.Input = file;
    AddFile(encoder, *profile, args.Overrides, outputDir, result);
  }

  std::mutex resultLock;
  std::atomic<bool> batchEnded{false};
  TProgressPrinter printer(results, encoder.GetProgressInterval());
  encoder.SetThreadsPerTask(args.Threads);
  encoder.SetOnProgress([&](TCustomEncoder*, TProgressInfo* info) { printer.Report(*info); });
  encoder.SetOnTerminate([&](TCustomEncoder*, const TTerminateInfo& info) {
    if (info.TaskIndex < 0) {
      batchEnded = true;
      return;
    }
    std::lock_guard<std::mutex> lock(resultLock);
    for (TFileResult& result : results) {
      if (result.TaskIndex != info.TaskIndex) continue;
      result.Done = true;
      result.Finished = info.Finished;
      if (info.Exception) result.Error = info.ExceptionMsg;
      result.Note = info.Note;
    }
  });

  const int taskCount = encoder.TaskCount();
  if (taskCount > 0 && !Interrupted) {
    encoder.StartTask(args.Parallel > 0 ? args.Parallel : taskCount);
    bool stopped = false;
    while (!batchEnded) {
      WaitAndSynchronize(std::chrono::milliseconds(50));
      if (Interrupted && !stopped) {
        stopped = true;
        encoder.StopTasks(true);
      }
    }
    printer.Finish();
  }

  // The tasks go first: an output that never received a byte is deleted with its task.
  if (encoder.Working()) encoder.ClearTasks();
  bool allFinished = true;
  std::lock_guard<std::mutex> lock(resultLock);
  for (const TFileResult& result : results) {
    if (result.TaskIndex >= 0 && result.Finished) {
      std::printf("OK      %s -> %s (%s)%s\n", result.Input.c_str(), result.Output.c_str(),
                  FileSizeText(result.Output).c_str(), result.Note.empty() ? "" : ("; " + result.Note).c_str());
      continue;
    }
    allFinished = false;
    if (!result.Error.empty())
      std::printf("FAILED  %s: %s\n", result.Input.c_str(), result.Error.c_str());
    else if (std::filesystem::exists(result.Output))
      std::printf("STOPPED %s -> %s (%s)\n", result.Input.c_str(), result.Output.c_str(),
                  FileSizeText(result.Output).c_str());
    else
      std::printf("STOPPED %s: not converted\n", result.Input.c_str());
  }
  if (Interrupted) return kExitInterrupted;
  return allFinished && results.size() == args.Files.size() ? 0 : 1;
}

const TCliVerbRegistrar kRegistrar{
    {"convert",
     "convert --profile ID [--out DIR] [--parallel N] [--threads N] [--video NAME] [--audio NAME] [--size WxH] "
     "[--quality high|normal|low] [--start T] [--length T] [--crop L,T,R,B] [--volume P] [--app-dir DIR] "
     "[--lib-dir DIR] FILE...",
     RunConvert}};

}  // namespace
}  // namespace zephrion::cli
