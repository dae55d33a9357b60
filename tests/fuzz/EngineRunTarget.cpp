// A short conversion of a damaged input: a few pictures and a second of sound at most, through the
// engine's decode, filter and encode paths into a scratch file or the null muxer.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/FFmpeg.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace zephrion::fuzz {
namespace {

using TOptionList = std::vector<std::pair<const char*, const char*>>;

// Byte 0: the container by its extension, "null" the null muxer (bits 0-2), the video (bits 3-5) and the
// audio (bits 6-7).
constexpr std::array<const char*, 8> kContainers = {"null", "avi", "mkv", "mp4", "ts", "flv", "nut", "mpg"};
constexpr std::array<const char*, 8> kVideoCodecs = {"",        "mpeg4",      "mjpeg",    "copy",
                                                     "libx264", "mpeg2video", "rawvideo", "-vn"};
constexpr std::array<const char*, 4> kAudioCodecs = {"", "mp2", "copy", "-an"};

// Byte 1: one setting per bit.
const std::array<TOptionList, 8>& Settings() {
  static const std::array<TOptionList, 8> settings = {{
      {{"s", "48x32"}},
      {{"r", "10"}},
      {{"ar", "22050"}, {"ac", "1"}},
      {{"ss", "0.1"}},
      {{"async", "1"}},
      {{"vsync", "2"}},
      {{"croptop", "4"}, {"cropleft", "8"}},
      {{"deinterlace", "1"}},
  }};
  return settings;
}

void SetCodec(TCustomFFmpeg& job, const char* option, const char* codec) {
  if (codec[0] == '-')
    job.SetOption(codec + 1, "");
  else if (codec[0] != '\0')
    job.SetOption(option, codec);
}

}  // namespace

void FuzzEngineRun(const uint8_t* data, size_t size) {
  if (size < 3) return;
  EmptyScratchFolder();
  const uint8_t output = data[0];
  const uint8_t settings = data[1];
  const std::span<const char* const> extensions = MediaReportExtensions();
  const std::string input = WriteScratchFile(std::string("run-input.") + extensions[data[2] % extensions.size()],
                                             {reinterpret_cast<const char*>(data + 3), size - 3});

  TCustomFFmpeg job;
  job.ResetOptions();
  job.SetThreadCount(1);
  try {
    if (!job.OpenInputFile(input)) return;
    for (int bit = 0; bit < 8; ++bit)
      if ((settings & (1 << bit)) != 0)
        for (const auto& [name, value] : Settings()[bit]) job.SetOption(name, value);
    job.SetOption("vframes", "8");
    job.SetOption("t", "1");
    SetCodec(job, "vcodec", kVideoCodecs[(output >> 3) & 7]);
    SetCodec(job, "acodec", kAudioCodecs[(output >> 6) & 3]);
    const std::string container = kContainers[output & 7];
    if (container == "null") job.SetOption("f", "null");
    if (job.OpenOutputFile(ScratchPrefix() + "run-output." + container, false) < 0) return;
    job.Start(false);
    job.ResultNote();
  } catch (const FFmpegException&) {
    // A refused option or file: the job's own message.
  }
  job.ClearJob();
  QuietLog();
}

}  // namespace zephrion::fuzz
