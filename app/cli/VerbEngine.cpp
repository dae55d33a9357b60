// zephrion-cli engine [--threads N] [--loglevel L] [--dry-run] ARGS...: configures one conversion job from
// ARGS in command-line order (options before "-i FILE" apply to that input, options before a bare file
// name to that output), opens its files and shows the streams of each output. The job is then released,
// so no empty output file stays behind.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/cli/CliSupport.h"
#include "engine/FFmpeg.h"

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

// Applies ARGS to the job; false after printing the message of the first failure.
bool ConfigureJob(TCustomFFmpeg& job, const TCliArgs& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument.size() > 1 && argument[0] == '-') {
      const std::string name = argument.substr(1);
      const bool takesValue = name == "i" || !OptionTakesNoValue(name);
      if (takesValue && i + 1 >= args.size()) {
        std::fprintf(stderr, "Missing argument for option '%s'\n", name.c_str());
        return false;
      }
      const std::string value = takesValue ? args[++i] : std::string();
      if (name != "i") {
        job.SetOption(name, value);
      } else if (!job.OpenInputFile(value)) {
        std::fprintf(stderr, "%s\n", job.GetLastError().c_str());
        return false;
      }
    } else if (job.OpenOutputFile(argument, false) < 0) {
      std::fprintf(stderr, "%s\n", job.GetLastError().c_str());
      return false;
    }
  }
  return true;
}

int RunEngine(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  const auto threads = TakeOption(args, "--threads");
  const auto logLevel = TakeOption(args, "--loglevel");
  // The run itself is not part of this program yet: every job stops after its files are open.
  TakeFlag(args, "--dry-run");
  TCliLog log;
  if (logLevel) log.Logger().SetLogLevelByName(*logLevel);
  if (!LoadLibrariesForCli(kEngineLibraries)) return 1;

  TCustomFFmpeg job;
  job.ResetOptions();
  if (threads) job.SetThreadCount(std::stoi(*threads));
  bool configured;
  try {
    configured = ConfigureJob(job, args);
  } catch (const FFmpegException& error) {
    std::fprintf(stderr, "%s\n", error.what());
    configured = false;
  }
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
