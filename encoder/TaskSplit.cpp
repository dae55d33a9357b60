// Whether a task's file is split into segments encoded at once, and how (TCustomEncoder::SplitJobFor).
#include <algorithm>
#include <cctype>
#include <sstream>

#include "encoder/CustomEncoder.h"
#include "encoder/KeyFrameIndex.h"
#include "media/DisplayText.h"
#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "media/Processors.h"

namespace zephrion {
namespace {

// An option line that makes a run the segments cannot repeat piece by piece: streams picked by hand, or
// a pass of a two-pass encoding with its one log file.
bool HasUnsplittableOption(const std::string& lines) {
  std::istringstream text(lines);
  std::string line;
  while (std::getline(text, line)) {
    std::string name = line.substr(0, line.find('='));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "map" || name == "pass" || name == "passlogfile") return true;
  }
  return false;
}

}  // namespace

std::optional<TSegmentedJob> TCustomEncoder::SplitJobFor(TFFmpeg& task, const TWorkerJob& job) const {
  if (!SplitLongFilesValue || job.Outputs.size() != 1 || task.OutputFileCount() != 1 || task.InputFileCount() != 1)
    return std::nullopt;
  const TOutputOptions output = job.Outputs.front().Options.value_or(TOutputOptions{});
  if (output.Target != 0 || output.StartTime != kNoTimestamp || !output.VideoFilters.empty() ||
      HasUnsplittableOption(output.ExtOptions) ||
      (job.InputOptions && HasUnsplittableOption(job.InputOptions->ExtOptions)))
    return std::nullopt;

  // One re-encoded video stream of a joinable codec in a format that takes it by stream copy.
  TOutputFileEntry& file = task.OutputFile(0);
  if (!file.Context || !JoinableFormat(file.Context->oformat->name)) return std::nullopt;
  int videoStreams = 0;
  bool joinable = false;
  bool x264 = false;
  bool hasRest = false;
  for (const TOutputStreamEntry& stream : file.Streams) {
    if (stream.Stream == nullptr) continue;
    if (stream.Stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
      hasRest = true;
      continue;
    }
    ++videoStreams;
    joinable =
        !stream.StreamCopy && stream.Codec != nullptr && JoinableVideoCodec(av::avcodec_get_name(stream.Codec->id));
    x264 = joinable && std::string(stream.Codec->name) == "libx264";
  }
  if (videoStreams != 1 || !joinable) return std::nullopt;

  // The clip: from the input's start time for the output's recording time, within the file.
  const AVFormatContext* input = task.InputFile(0).Context.get();
  if (input == nullptr || input->duration == AV_NOPTS_VALUE || input->duration <= 0) return std::nullopt;
  const int64_t clipStart = job.InputOptions && job.InputOptions->StartTime != kNoTimestamp
                                ? std::max<int64_t>(0, job.InputOptions->StartTime)
                                : 0;
  const bool recording = output.RecordingTime != kNoTimestamp && output.RecordingTime > 0;
  const bool toEnd = !recording || clipStart + output.RecordingTime >= input->duration;
  const int64_t clipEnd = toEnd ? input->duration : clipStart + output.RecordingTime;
  const int threads = job.ThreadCount > 0 ? job.ThreadCount : AvailableHardwareThreads();
  const int count = SegmentCountFor(clipEnd - clipStart, threads);
  if (count < 2) return std::nullopt;

  TSegmentedJob split;
  split.Segments = PlanSegments(ReadKeyFrameTimes(job.InputName), clipStart, clipEnd, toEnd, count);
  if (split.Segments.size() < 2) return std::nullopt;
  split.Whole = job;
  split.HasRest = hasRest;
  split.Muxer = file.Context->oformat->name;
  // The rate control of libx264 starts far from where it settles.
  split.WarmUp = x264;
  const int segments = static_cast<int>(split.Segments.size());
  split.ThreadsPerSegment = std::max(1, (threads + segments - 1) / segments);

  std::string cuts;
  for (const TSegment& segment : split.Segments) cuts += (cuts.empty() ? "" : ", ") + FormatMediaTime(segment.Start);
  GetLogger().Log(&task, llInfo,
                  "split into " + std::to_string(segments) + " segments of " + std::to_string(split.ThreadsPerSegment) +
                      " threads, from " + cuts);
  return split;
}

}  // namespace zephrion
