// zephrion-cli engine [--threads N] [--loglevel L] [--dry-run] ARGS...: configures one conversion job from
// ARGS in command-line order (options before "-i FILE" apply to that input, options before a bare file
// name to that output) and opens its files. With --dry-run it shows the streams of each output and
// releases the job, so no empty output file stays behind; otherwise it runs the job with a progress line
// (Ctrl-C stops it and still finalises the output).
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/CliSupport.h"
#include "engine/FFmpeg.h"
#include "media/SameFile.h"
#include "media/UnicodeIO.h"

namespace zephrion::cli {
namespace {

void PrintStream(int file, int index, const TOutputStreamEntry& stream) {
  const AVCodecContext* context = stream.CodecContext.get();
  const AVMediaType kind = context->codec_type;
  const char* codec = stream.StreamCopy ? "copy"
                      : stream.Codec    ? stream.Codec->name
                                        : av::avcodec_get_name(context->codec_id);
  std::printf("  Stream #%d.%d: ", file, index);
  if (kind == AVMEDIA_TYPE_VIDEO) {
    std::printf("Video: %s, %dx%d, %d/%d fps, %lld b/s\n", codec, context->width, context->height,
                context->framerate.num, context->framerate.den, static_cast<long long>(context->bit_rate));
  } else if (kind == AVMEDIA_TYPE_AUDIO) {
    std::printf("Audio: %s, %d Hz, %d channels, %lld b/s\n", codec, context->sample_rate,
                context->ch_layout.nb_channels, static_cast<long long>(context->bit_rate));
  } else {
    std::printf("Subtitle: %s\n", codec);
  }
}

// One step of ARGS, in command-line order.
struct TEngineStep {
  enum class TKind { Option, Input, Output };
  TKind Kind = TKind::Option;
  std::string Name;   // an option's name without its dash
  std::string Value;  // an option's value, or the file name
};

// The steps of ARGS; false after printing what is missing.
bool ReadSteps(const TCliArgs& args, std::vector<TEngineStep>& steps) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument.size() <= 1 || argument[0] != '-') {
      steps.push_back({TEngineStep::TKind::Output, {}, argument});
      continue;
    }
    const std::string name = argument.substr(1);
    const bool takesValue = name == "i" || !OptionTakesNoValue(name);
    if (takesValue && i + 1 >= args.size()) {
      std::fprintf(stderr, "Missing argument for option '%s'\n", name.c_str());
      return false;
    }
    const std::string value = takesValue ? args[++i] : std::string();
    if (name == "i")
      steps.push_back({TEngineStep::TKind::Input, {}, value});
    else
      steps.push_back({TEngineStep::TKind::Option, name, value});
  }
  return true;
}

// Empty, or the refusal of the first output that is one of the inputs (wherever it stands in ARGS).
std::string OverwriteRefusal(const std::vector<TEngineStep>& steps) {
  std::vector<std::string> inputs;
  for (const TEngineStep& step : steps)
    if (step.Kind == TEngineStep::TKind::Input) inputs.push_back(LocalFileName(step.Value));
  for (const TEngineStep& step : steps) {
    if (step.Kind != TEngineStep::TKind::Output) continue;
    const std::string output = LocalFileName(step.Value);
    if (output.empty()) continue;
    if (std::string refusal = OutputIsInputRefusal(output, inputs); !refusal.empty()) return refusal;
  }
  return {};
}

// Applies ARGS to the job; false after printing the message of the first failure. No file is opened when
// an output would be written over an input.
bool ConfigureJob(TCustomFFmpeg& job, const TCliArgs& args) {
  std::vector<TEngineStep> steps;
  if (!ReadSteps(args, steps)) return false;
  if (const std::string refusal = OverwriteRefusal(steps); !refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return false;
  }
  for (const TEngineStep& step : steps) {
    switch (step.Kind) {
      case TEngineStep::TKind::Option:
        job.SetOption(step.Name, step.Value);
        break;
      case TEngineStep::TKind::Input:
        if (!job.OpenInputFile(step.Value)) {
          std::fprintf(stderr, "%s\n", job.GetLastError().c_str());
          return false;
        }
        break;
      case TEngineStep::TKind::Output:
        if (job.OpenOutputFile(step.Value, false) < 0) {
          std::fprintf(stderr, "%s\n", job.GetLastError().c_str());
          return false;
        }
        break;
    }
  }
  return true;
}

// The job Ctrl-C stops; a stop request only sets the job's flag, which is safe in a signal handler.
std::atomic<TCustomFFmpeg*> InterruptedJob{nullptr};

void StopOnInterrupt(int) {
  if (TCustomFFmpeg* job = InterruptedJob.load()) job->Stop(false);
}

// Runs the configured job on this thread; 0 when it finished, 1 with its error message otherwise.
int RunJob(TCustomFFmpeg& job) {
  job.SetProgressHandler(
      [](TCustomFFmpeg*, int, int frame, int fps, float quality, float bitRate, int64_t size, int64_t time, int64_t) {
        std::fprintf(stderr, "\rframe=%5d fps=%3d q=%3.1f size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s   ", frame, fps,
                     quality, static_cast<double>(size) / 1024, static_cast<double>(time) / 1000000, bitRate);
      });
  InterruptedJob = &job;
  const auto previous = std::signal(SIGINT, StopOnInterrupt);
  job.Start(false);
  std::signal(SIGINT, previous);
  InterruptedJob = nullptr;
  std::fprintf(stderr, "\n");
  if (job.FinishedOk()) return 0;
  if (!job.ErrorMessage().empty()) std::fprintf(stderr, "%s\n", job.ErrorMessage().c_str());
  return 1;
}

int RunEngine(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  const auto threadOption = TakeOption(args, "--threads");
  const int threads = threadOption ? ParseThreadCount(*threadOption) : -1;  // -1: not given
  const auto logLevel = TakeOption(args, "--loglevel");
  const bool dryRun = TakeFlag(args, "--dry-run");
  TCliLog log;
  if (logLevel) log.Logger().SetLogLevelByName(*logLevel);
  if (!LoadLibrariesForCli(kEngineLibraries)) return 1;

  TCustomFFmpeg job;
  job.ResetOptions();
  if (threads >= 0) job.SetThreadCount(threads);
  bool configured;
  try {
    configured = ConfigureJob(job, args);
  } catch (const FFmpegException& error) {
    std::fprintf(stderr, "%s\n", error.what());
    configured = false;
  }
  if (configured && !dryRun) return RunJob(job);
  if (configured) {
    const int outputs = job.IsJoinMode() ? std::min(job.OutputFileCount(), 1) : job.OutputFileCount();
    for (int file = 0; file < outputs; ++file) {
      TOutputFileEntry& output = job.OutputFile(file);
      std::printf("Output #%d, %s, to '%s':\n", file, output.Context->oformat->name, output.FileName.c_str());
      for (size_t index = 0; index < output.Streams.size(); ++index)
        PrintStream(file, static_cast<int>(index), output.Streams[index]);
    }
  }
  job.ClearJob();
  return configured ? 0 : 1;
}

const TCliVerbRegistrar kRegistrar{{"engine", "engine [--threads N] [--loglevel L] [--dry-run] ARGS...", RunEngine}};

}  // namespace
}  // namespace zephrion::cli
