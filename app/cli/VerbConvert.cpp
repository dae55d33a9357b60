// zephrion-cli convert --profile ID [options] FILE...: converts a batch of files with one profile of the
// catalogue through a batch session, as the window does: the files are probed into items on the session's
// workers, the profile and the overrides are applied to each, and the session runs one task per item.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cli/CliSupport.h"
#include "batch/AutoCrop.h"
#include "batch/BatchSession.h"
#include "batch/ItemJob.h"
#include "batch/ItemSubtitles.h"
#include "media/AppFolders.h"
#include "media/FFLog.h"
#include "media/MainThread.h"
#include "media/TextParsing.h"
#include "model/PFTools.h"
#include "model/PfDataAdapter.h"

namespace zephrion::cli {
namespace {

constexpr int kExitInterrupted = 130;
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

struct TConvertArgs {
  std::string ProfileId;
  std::string OutputDir;  // empty: the adapter's output folder
  std::string AppFolder;
  std::string LibFolder;
  int Parallel = 0;  // 0: as many at once as the machine has hardware threads
  int Threads = 0;
  bool AnyInput = false;
  bool NoSplit = false;
  bool AutoCrop = false;  // each item's crop cuts its black bars
  TItemOverrides Overrides;
  TSubtitleRequest Subtitles;
  std::vector<std::string> Files;
};

int64_t ParseClock(const std::string& option, const std::string& value) {
  const std::optional<int64_t> time = ParseTimeArgument(value);
  if (!time) throw std::invalid_argument(option + ": '" + value + "' is not a time: give " + kTimeArgumentForms);
  return *time;
}

TCropEft ParseCrop(const std::string& value) {
  static const std::regex kCrop(R"((\d+(?:\.\d+)?)%?,(\d+(?:\.\d+)?)%?,(\d+(?:\.\d+)?)%?,(\d+(?:\.\d+)?)%?)");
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

// "all", or a track's number counted from 1.
TAudioTrackChoice ParseAudioTrack(const std::string& value) {
  if (value == "all") return {.All = true};
  return {.Track = ParseCount("--audio-track", value, 1) - 1};
}

TSubtitleMode ParseSubtitleMode(const std::string& value) {
  if (value == "none") return TSubtitleMode::None;
  if (value == "keep") return TSubtitleMode::Keep;
  if (value == "burn") return TSubtitleMode::Burn;
  throw std::invalid_argument("--subtitles: '" + value + "' is not none, keep or burn");
}

TSubtitleRequest ParseSubtitleRequest(TCliArgs& args) {
  TSubtitleRequest request;
  if (auto value = TakeOption(args, "--subtitles")) request.Mode = ParseSubtitleMode(*value);
  if (auto value = TakeOption(args, "--subtitle-track")) request.Track = ParseCount("--subtitle-track", *value, 1);
  request.AddedFile = TakeOption(args, "--add-subtitle");
  if (request.AddedFile && request.AddedFile->empty()) throw std::invalid_argument("--add-subtitle: no file given");
  return request;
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
  if (auto value = TakeOption(args, "--threads")) parsed.Threads = ParseThreadCount(*value);
  parsed.AnyInput = TakeFlag(args, "--any-input");
  parsed.NoSplit = TakeFlag(args, "--no-split");
  parsed.Overrides = TakeValueOverrides(args);
  TItemOverrides& o = parsed.Overrides;
  if (auto value = TakeOption(args, "--start")) o.Start = ParseClock("--start", *value);
  if (auto value = TakeOption(args, "--length")) o.Length = ParseClock("--length", *value);
  if (o.Length && *o.Length <= 0) throw std::invalid_argument("--length must be longer than zero");
  if (auto value = TakeOption(args, "--crop")) o.Crop = ParseCrop(*value);
  if (auto value = TakeOption(args, "--audio-track")) o.AudioTrack = ParseAudioTrack(*value);
  parsed.AutoCrop = TakeFlag(args, "--auto-crop");
  parsed.Subtitles = ParseSubtitleRequest(args);
  for (const std::string& arg : args)
    if (arg.size() > 1 && arg[0] == '-') throw std::invalid_argument("unknown option: " + arg);
  parsed.Files = args;
  if (parsed.Files.empty()) throw std::invalid_argument("no input file given");
  return parsed;
}

std::string ClockText(double seconds) {
  if (seconds < 0) return "--:--:--";
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

std::string FileSizeText(const std::string& fileName) {
  struct stat status {};
  if (::stat(fileName.c_str(), &status) != 0) return "missing";
  const std::string formatted = TPFTools::FormatSize(status.st_size);
  return (formatted.empty() ? "" : formatted + ", ") + std::to_string(static_cast<long long>(status.st_size)) +
         " bytes";
}

// Standard output: progress of the running tasks and one result line per file as soon as the file is done.
// On a terminal the running tasks have one line each, redrawn in place below the result lines; otherwise a
// task's line is printed each time it has done another tenth, so that a log file stays short.
class TBatchPrinter {
 public:
  explicit TBatchPrinter(const std::vector<std::string>& inputs)
      : Inputs(inputs), Terminal(::isatty(STDOUT_FILENO) == 1) {}

  // Position: the file's place among the inputs (not the item's in the batch, which lacks refused files).
  void Progress(int position, const TItemEvent& event) {
    using namespace std::chrono;
    TTaskLine& task = Tasks[position];
    task.Percent = event.Percent;
    task.Fps = event.Fps;
    task.Left = event.SecondsLeft;
    const auto now = steady_clock::now();
    if (!task.Seen) {
      task.Seen = true;
      task.Started = now;
    }
    task.Elapsed = duration<double>(now - task.Started).count();
    if (Terminal) {
      if (now - LastDraw >= kTerminalRedraw) Redraw(now);
      return;
    }
    const int step = (task.Percent < 0 ? 0 : task.Percent) / kPipeStepPercent;
    if (step <= task.PrintedStep) return;
    task.PrintedStep = step;
    std::printf("%s\n", Line(position, task).c_str());
    std::fflush(stdout);
  }

  // The file's result; its progress line goes.
  void Result(int position, const std::string& line) {
    Tasks.erase(position);
    Erase();
    std::printf("%s\n", line.c_str());
    if (Terminal) Redraw(std::chrono::steady_clock::now());
    std::fflush(stdout);
  }

 private:
  struct TTaskLine {
    bool Seen = false;
    std::chrono::steady_clock::time_point Started;
    int Percent = -1;
    int Fps = -1;
    double Elapsed = 0;
    double Left = -1;
    int PrintedStep = -1;
  };

  std::string Line(int position, const TTaskLine& task) const {
    const std::string name = std::filesystem::path(Inputs[position]).filename().string();
    char text[512];
    std::snprintf(text, sizeof text, "%-32.32s %3d%%  %4d fps  elapsed %s  left %s", name.c_str(),
                  task.Percent < 0 ? 0 : task.Percent, task.Fps < 0 ? 0 : task.Fps, ClockText(task.Elapsed).c_str(),
                  ClockText(task.Left).c_str());
    return text;
  }

  // Takes the block of progress lines off the terminal.
  void Erase() {
    if (!Terminal || DrawnLines == 0) return;
    std::printf("\033[%dA\r\033[J", DrawnLines);
    DrawnLines = 0;
  }

  void Redraw(std::chrono::steady_clock::time_point now) {
    LastDraw = now;
    Erase();
    for (const auto& [position, task] : Tasks) std::printf("%s\033[K\n", Line(position, task).c_str());
    DrawnLines = static_cast<int>(Tasks.size());
    std::fflush(stdout);
  }

  const std::vector<std::string>& Inputs;
  bool Terminal;
  std::map<int, TTaskLine> Tasks;
  std::chrono::steady_clock::time_point LastDraw;
  int DrawnLines = 0;
};

std::string FailedLine(const std::string& input, const std::string& text) { return "FAILED  " + input + ": " + text; }

// The batch layer's texts in the locale's language (Chinese unless it is an English one). A profile is
// named by the id the user gave with --profile, in either language.
class TCliWording {
 public:
  TCliWording(TTextLanguage language, std::string profileId)
      : LanguageValue(language), ProfileId(std::move(profileId)) {}

  TTextLanguage Language() const { return LanguageValue; }

  std::string operator()(TBatchText text) const {
    if (text.Kind == TBatchTextKind::NoAudio || text.Reason == TBatchTextKind::NoAudio) text.Detail = ProfileId;
    return BatchTextString(text, LanguageValue);
  }

  // Why an item could not be added: its reason, or the library's own text.
  std::string Failure(const TItemStart& item) const {
    const TBatchText& failure = item.Failure;
    if (failure.Reason == TBatchTextKind::Blank) return item.FailureText;
    return (*this)({failure.Reason, failure.FileName, failure.Detail});
  }

 private:
  TTextLanguage LanguageValue;
  std::string ProfileId;
};

std::string EndLine(const std::string& input, const TItemEvent& event) {
  switch (event.State) {
    case TItemState::Finished:
      return "OK      " + input + " -> " + event.OutputFile + " (" + FileSizeText(event.OutputFile) + ")" +
             (event.Note.empty() ? "" : "; " + event.Note);
    case TItemState::Failed:
      return FailedLine(input, event.FailureText);
    default:
      if (!event.Started) return "STOPPED " + input + ": not converted";
      return "STOPPED " + input + " -> " + event.OutputFile + " (" + FileSizeText(event.OutputFile) + ")";
  }
}

// The probed file as an item with the profile and the overrides applied; nullptr after printing why not.
std::unique_ptr<TBatchItem> PrepareItem(TProbeResult& probed, const std::string& file, const TConvertArgs& args,
                                        TProfile& profile, const TCliWording& wording, TBatchPrinter& printer,
                                        int position) {
  if (probed.Status != TProbeStatus::Accepted) {
    printer.Result(position, FailedLine(file, probed.Explained(wording.Language())));
    return nullptr;
  }
  try {
    ApplyProfileToItem(*probed.Item, &profile);
    ApplyOverrides(*probed.Item, args.Overrides);
    // A file without pictures has no bars to find.
    if (args.AutoCrop && probed.Item->Facts.HasVideo())
      std::fprintf(stderr, "%s\n", wording(AutoCropItem(*probed.Item)).c_str());
    ApplySubtitleRequest(probed.Item->Info, args.Subtitles);
  } catch (const EItemRefused& refusal) {
    printer.Result(position, FailedLine(file, wording(refusal.Reason)));
    return nullptr;
  } catch (const std::exception& error) {
    printer.Result(position, FailedLine(file, error.what()));
    return nullptr;
  }
  return std::move(probed.Item);
}

int RunConvert(const TCliArgs& arguments) {
  const TConvertArgs args = ParseArgs(arguments);
  const TCliWording wording(TextLanguageOfLocale(MessageLocale()), args.ProfileId);
  // The result lines carry every task's error; of the jobs' own lines only errors reach the terminal.
  TCliLog log(llError);
  TInterruptHandler interrupt;
  Interrupted = false;

  TBatchSession session;
  // The lines about a file name it: those of its probe and of its task. They stop asking the session
  // before it goes.
  log.NameSenders([&session](const void* sender) { return session.FileOfLogSender(sender); });
  struct TForgetNames {
    TCliLog& Log;
    ~TForgetNames() { Log.NameSenders({}); }
  } forgetNames{log};
  if (!session.LoadLibraries(args.LibFolder)) {
    std::fprintf(stderr, "%s\n", session.LastErrMsg().c_str());
    return 1;
  }
  TPfDataAdapter adapter(args.AppFolder);
  if (!adapter.LoadError().empty()) {
    std::fprintf(stderr, "%s\n", adapter.LoadError().c_str());
    return 1;
  }
  PrintOwnProfileWarnings(adapter);
  TProfile* profile = adapter.FindProfile(args.ProfileId);
  if (profile == nullptr) {
    std::fprintf(stderr, "unknown profile: %s\n", args.ProfileId.c_str());
    return 2;
  }
  if (const std::string refusal = CheckOverrides(*profile, args.Overrides); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return 2;
  }

  const std::string outputDir = args.OutputDir.empty() ? adapter.OutputDir() : args.OutputDir;
  std::error_code folderError;
  std::filesystem::create_directories(outputDir, folderError);
  if (!std::filesystem::is_directory(outputDir)) {
    std::fprintf(stderr, "cannot create the output folder %s: %s\n", outputDir.c_str(), folderError.message().c_str());
    return 1;
  }

  TBatchPrinter printer(args.Files);
  std::vector<std::unique_ptr<TBatchItem>> items;
  std::vector<TBatchItem*> batch;
  std::vector<int> positions;  // the file of each entry of the batch
  // The files are probed on the session's workers and come back in their order.
  TProbeOptions probe;
  probe.AnyDecodable = args.AnyInput;
  probe.Thumbnail = false;
  session.Probe(args.Files, probe, [&](TProbeResult& result, int position, bool) {
    auto item = PrepareItem(result, args.Files[position], args, *profile, wording, printer, position);
    if (!item) return;
    batch.push_back(item.get());
    positions.push_back(position);
    items.push_back(std::move(item));
  });
  while (session.Probing() && !Interrupted) WaitAndSynchronize(std::chrono::milliseconds(50));

  int finished = 0;
  bool batchEnded = false;
  TSessionEvents events;
  events.OnItem = [&](const TItemEvent& event) {
    const int position = positions[event.Position];
    switch (event.State) {
      case TItemState::Progress:
        printer.Progress(position, event);
        break;
      case TItemState::Finished:
        ++finished;
        [[fallthrough]];
      case TItemState::Stopped:
      case TItemState::Failed:
        printer.Result(position, EndLine(args.Files[position], event));
        break;
      default:
        break;
    }
  };
  events.OnBatchEnded = [&](const TBatchSummary&) { batchEnded = true; };
  // The service's own lines (items that could not be added, audio converted alone) belong to the log.
  events.OnLog = [&wording](const TBatchText& line) {
    if (line.Kind != TBatchTextKind::Blank) std::fprintf(stderr, "%s\n", wording(line).c_str());
  };
  session.SetEvents(events);

  if (!batch.empty() && !Interrupted) {
    const TBatchStart start = session.Start(batch, {outputDir, args.Parallel, args.Threads, !args.NoSplit});
    for (const TItemStart& item : start.Items)
      if (!item.Added)
        printer.Result(positions[item.Position],
                       FailedLine(args.Files[positions[item.Position]], wording.Failure(item)));
    bool stopped = false;
    while (start.Status == TStartStatus::Started && !batchEnded) {
      WaitAndSynchronize(std::chrono::milliseconds(50));
      if (Interrupted && !stopped) {
        stopped = true;
        session.Stop();
      }
    }
  }
  if (Interrupted) return kExitInterrupted;
  return finished == static_cast<int>(args.Files.size()) ? 0 : 1;
}

const TCliVerbRegistrar kRegistrar{
    {"convert",
     "convert --profile ID [--out DIR] [--parallel N] [--threads N] [--no-split] [--any-input] [--video NAME] "
     "[--audio NAME] "
     "[--size WxH] [--quality high|normal|low] [--crf N] [--start T] [--length T] [--crop L%,T%,R%,B%] [--auto-crop] "
     "[--volume P] [--audio-track N|all] [--subtitles none|keep|burn] [--subtitle-track N] [--add-subtitle FILE] "
     "[--app-dir DIR] [--lib-dir DIR] FILE...",
     RunConvert,
     "  T: seconds (90, 1.5), mm:ss or hh:mm:ss, each with up to three decimals\n"
     "  --no-split: every file is one task (by default a long file is cut into segments encoded at once)\n"
     "  --crop: percent of the picture cut off at the left, top, right and bottom (\"10,0,10,0\" or "
     "\"10%,0%,10%,0%\")\n"
     "  --auto-crop: finds the black bars in pictures spread over each file and crops them away\n"
     "  --volume: percent of the source's volume\n"
     "  --crf: a constant quality instead of a bitrate (libx264, libx265: 0-51; libvpx-vp9: 0-63; MPEG-4: the\n"
     "    quantiser 1-31); larger is smaller and worse\n"
     "  --audio-track: the audio track converted, counted from 1, or all of them where the output holds "
     "several (default: the file's default track)\n"
     "  --subtitles: drop them (none, the default), keep one track as a subtitle stream, or burn it into the "
     "picture\n"
     "  --subtitle-track: the file's subtitle track to keep or burn, counted from 1 (default: the first)\n"
     "  --add-subtitle: a subtitle file (.srt, .ass, .vtt) added to every file, the track kept or burnt unless "
     "--subtitle-track names another"}};

}  // namespace
}  // namespace zephrion::cli
