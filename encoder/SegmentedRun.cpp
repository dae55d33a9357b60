/*
 * Runs one conversion as several workers, one for each segment's pictures and optionally one for
 * the rest, then joins their files into the output. One following thread prepares the parts,
 * starts them, delivers their events, joins and cleans up. Worker callbacks only record state and
 * queue items under Lock; the following thread takes them out and calls the owner's handlers with
 * Lock released. Pause, stop and preview requests may come before the parts exist, so they are
 * kept as flags and applied when the parts are made.
 */
#include "encoder/SegmentedRun.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "encoder/SegmentJoin.h"
#include "engine/OutputRemoval.h"

namespace zephrion {
namespace {

std::string Extension(const std::string& fileName) { return std::filesystem::path(fileName).extension().string(); }

// A new folder for the segment files: next to the output, else in the system's temporary folder. Empty
// when neither can be made.
std::string MakeSegmentFolder(const std::string& outputName) {
  std::vector<std::string> places{std::filesystem::path(outputName).parent_path().string()};
  std::error_code error;
  places.push_back(std::filesystem::temp_directory_path(error).string());
  for (std::string place : places) {
    // A bare file name has an empty parent path, which means the current folder.
    if (place.empty()) place = ".";
    std::string pattern = place + "/.zephrion-segments-XXXXXX";
    // mkdtemp writes the unique name over the X characters in place, so pattern then holds the
    // real folder.
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  return {};
}

bool HoldsSomething(const std::string& fileName) {
  std::error_code error;
  const auto size = std::filesystem::file_size(fileName, error);
  return !error && size > 0;
}

}  // namespace

// The worker job, the progress sum and the join all take the encoding start from here; if they
// differed, pictures would be lost, repeated or shifted.
int64_t EncodedFrom(const TSegmentedJob& job, size_t index) {
  const TSegment& segment = job.Segments.at(index);
  return job.WarmUp && index > 0 ? segment.WarmUpStart : segment.Start;
}

TWorkerJob SegmentWorkerJob(const TSegmentedJob& job, size_t index, const std::string& fileName) {
  const TSegment& segment = job.Segments.at(index);
  const int64_t from = EncodedFrom(job, index);
  TWorkerJob part = job.Whole;
  TInputOptions input = part.InputOptions.value_or(TInputOptions{});
  // Decoded from a key frame; the first segment starts where the clip does.
  if (index > 0) input.StartTime = from;
  input.SubtitleFile.clear();
  part.InputOptions = input;
  TOutputOptions output = part.Outputs.front().Options.value_or(TOutputOptions{});
  output.FileName = fileName;
  output.AudioDisable = true;
  output.SubtitleDisable = true;
  // Recording time counts from the warm-up start: a 12 s segment at 24 s that warms up from 12 s
  // records 24 s. An open segment has no limit, because its Length is only an estimate.
  output.RecordingTime = segment.Open ? kNoTimestamp : segment.Length + (segment.Start - from);
  // The join drops the warm-up pictures, so the first one kept must be a key frame. Its time is
  // relative to this worker's start: 12.000000 in the case above.
  if (from < segment.Start) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", static_cast<double>(segment.Start - from) / 1e6);
    // The key frame is an IDR picture: the pictures after it refer to nothing before it, and their
    // picture order counts start again as those of a new encoder's do.
    output.ExtOptions += (output.ExtOptions.empty() || output.ExtOptions.back() == '\n' ? "" : "\n") +
                         std::string("force_key_frames=") + seconds + "\nforced-idr=1\n";
  }
  part.Outputs = {{fileName, output}};
  part.ThreadCount = job.ThreadsPerSegment;
  part.WatermarkOnFirstPicture = index > 0;
  return part;
}

// The rest keeps the whole clip's input options and drops what concerns pictures: video, its
// hooks, the watermark and the preview.
TWorkerJob RestWorkerJob(const TSegmentedJob& job, const std::string& fileName) {
  TWorkerJob part = job.Whole;
  TOutputOptions output = part.Outputs.front().Options.value_or(TOutputOptions{});
  output.FileName = fileName;
  output.VideoDisable = true;
  output.VideoOutputHook = false;
  output.VideoInputHook = false;
  part.Outputs = {{fileName, output}};
  part.ThreadCount = 1;
  part.Watermark.reset();
  part.Preview = false;
  part.PreviewBitmap = false;
  return part;
}

TSegmentedRun::TSegmentedRun(TSegmentedJob job, TWorkerTaskEvents events, std::string program)
    : Job(std::move(job)), Events(std::move(events)), Program(std::move(program)) {
  PreviewOn = Job.Whole.Preview;
  PreviewBitmapOn = Job.Whole.PreviewBitmap;
}

// The thread works on this object's members, so it must have ended before they are destroyed.
TSegmentedRun::~TSegmentedRun() {
  Stop();
  Wait();
}

void TSegmentedRun::Start() {
  Thread = std::thread([this] { Follow(); });
}

// Does the same work as Start, but on the caller's thread, and returns when it is over.
void TSegmentedRun::Run() { Follow(); }

void TSegmentedRun::Wait() {
  if (Thread.joinable()) Thread.join();
}

void TSegmentedRun::Pause() {
  std::lock_guard<std::mutex> guard(Lock);
  // Kept even when there are no parts yet; PrepareParts pauses each worker it makes while this is
  // set.
  Paused = true;
  for (TPart& part : Parts) part.Worker->Pause();
}

void TSegmentedRun::Resume() {
  std::lock_guard<std::mutex> guard(Lock);
  Paused = false;
  for (TPart& part : Parts) part.Worker->Resume();
}

void TSegmentedRun::Stop() {
  std::lock_guard<std::mutex> guard(Lock);
  // Besides reaching parts made later, this flag makes Finish treat the result as incomplete.
  StopAsked = true;
  for (TPart& part : Parts) part.Worker->Stop();
  Changed.notify_all();
}

void TSegmentedRun::SetPreview(bool preview, bool previewBitmap) {
  std::lock_guard<std::mutex> guard(Lock);
  PreviewOn = preview;
  PreviewBitmapOn = previewBitmap;
  // Segments come first in Parts and the rest last, so this bound leaves the rest out. Before the
  // parts are made the loop does nothing, and PrepareParts uses the stored flags.
  for (size_t i = 0; i < Job.Segments.size() && i < Parts.size(); ++i)
    Parts[i].Worker->SetPreview(preview, previewBitmap);
}

bool TSegmentedRun::OnFollowingThread() const {
  if (Following == std::this_thread::get_id()) return true;
  std::lock_guard<std::mutex> guard(Lock);
  for (const TPart& part : Parts)
    if (part.Worker->OnFollowingThread()) return true;
  return false;
}

std::string TSegmentedRun::SegmentFolder() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Folder;
}

TWorkerTaskEvents TSegmentedRun::PartEvents(size_t index) {
  TWorkerTaskEvents events;
  const bool segment = index < Job.Segments.size();
  // The callbacks hold an index into Parts, which is sized once before any worker is made.
  events.OnProgress = [this, index](const TProgressInfo& progress) {
    std::lock_guard<std::mutex> guard(Lock);
    Parts[index].Progress = progress;
    Queue.emplace_back(SummedProgress());
    Changed.notify_all();
  };
  events.OnLog = [this](const TWorkerLog& line) {
    std::lock_guard<std::mutex> guard(Lock);
    Queue.emplace_back(line);
    Changed.notify_all();
  };
  if (segment)
    events.OnPicture = [this](TWorkerPicture& picture) {
      std::lock_guard<std::mutex> guard(Lock);
      // A preview shows the latest picture: one waiting is enough.
      if (PictureQueued) return;
      // Cleared when the picture is taken from the queue, so pictures arriving meanwhile are
      // dropped and a slow handler cannot make them pile up.
      PictureQueued = true;
      Queue.emplace_back(std::move(picture));
      Changed.notify_all();
    };
  events.OnTerminate = [this, index](const TTerminateInfo& info) {
    std::lock_guard<std::mutex> guard(Lock);
    // The outcome is what DeliverUntilPartsEnd waits for; without the wake-up it could sleep on
    // after the last part ended.
    Parts[index].Outcome = info;
    Changed.notify_all();
  };
  return events;
}

// The caller must hold Lock. The rest's progress is not counted, only the segments'.
TProgressInfo TSegmentedRun::SummedProgress() const {
  TProgressInfo sum;
  sum.CurrentInputFile = 0;
  sum.FrameNumber = 0;
  sum.Fps = 0;
  sum.TotalDuration = 0;
  for (size_t i = 0; i < Job.Segments.size(); ++i) {
    const TProgressInfo& part = Parts[i].Progress;
    // Warm-up counts as work, so the total is longer than the clip: the 12 s segment above adds 24
    // s.
    const int64_t length = Job.Segments[i].Length + (Job.Segments[i].Start - EncodedFrom(Job, i));
    sum.TotalDuration += length;
    sum.CurrentTime +=
        Parts[i].Outcome && Parts[i].Outcome->Finished ? length : std::clamp<int64_t>(part.CurrentTime, 0, length);
    sum.FrameNumber += std::max(0, part.FrameNumber);
    // Running segments encode side by side, so their rates add up; an ended one no longer
    // contributes.
    if (!Parts[i].Outcome) sum.Fps += std::max(0, part.Fps);
    sum.TotalSize += part.TotalSize;
    sum.Quality = std::max(sum.Quality, part.Quality);
  }
  // Kilobits per second: 3000000 bytes over 12000000 microseconds give 2000. The test keeps out a
  // division by zero.
  if (sum.CurrentTime > 0)
    sum.Bitrate = static_cast<float>(static_cast<double>(sum.TotalSize) * 8.0 / 1000.0 /
                                     (static_cast<double>(sum.CurrentTime) / 1e6));
  return sum;
}

bool TSegmentedRun::PrepareParts(std::string& error) {
  const std::string& output = Job.Whole.Outputs.front().FileName;
  const std::string folder = MakeSegmentFolder(output);
  if (folder.empty()) {
    error = output + ": no folder for the segments could be made";
    return false;
  }
  const std::string extension = Extension(output);
  // Held until every part is built, so a concurrent Pause or Stop either sets its flag before the
  // loop reads it or finds all the parts.
  std::lock_guard<std::mutex> guard(Lock);
  Folder = folder;
  const size_t count = Job.Segments.size() + (Job.HasRest ? 1 : 0);
  Parts.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const bool segment = i < Job.Segments.size();
    TPart& part = Parts[i];
    part.FileName = folder + (segment ? "/segment-" + std::to_string(i + 1) : std::string("/rest")) + extension;
    TWorkerJob job = segment ? SegmentWorkerJob(Job, i, part.FileName) : RestWorkerJob(Job, part.FileName);
    if (segment) {
      // The current flags, not the job's, since SetPreview may have changed them already.
      job.Preview = PreviewOn;
      job.PreviewBitmap = PreviewBitmapOn;
    }
    part.Worker = std::make_unique<TWorkerTask>(std::move(job), PartEvents(i), Program);
    if (Paused) part.Worker->Pause();
    if (StopAsked) part.Worker->Stop();
  }
  return true;
}

void TSegmentedRun::DeliverUntilPartsEnd() {
  std::unique_lock<std::mutex> guard(Lock);
  for (;;) {
    while (!Queue.empty()) {
      TQueued item = std::move(Queue.front());
      Queue.pop_front();
      if (std::holds_alternative<TWorkerPicture>(item)) PictureQueued = false;
      // Handlers run unlocked, so they can call Pause, Stop or SetPreview without deadlock. The
      // queue is tested again after relocking, as more may have arrived.
      guard.unlock();
      if (auto* progress = std::get_if<TProgressInfo>(&item)) {
        if (Events.OnProgress) Events.OnProgress(*progress);
      } else if (auto* line = std::get_if<TWorkerLog>(&item)) {
        if (Events.OnLog) Events.OnLog(*line);
      } else if (auto* picture = std::get_if<TWorkerPicture>(&item)) {
        if (Events.OnPicture) Events.OnPicture(*picture);
      }
      guard.lock();
    }
    bool allEnded = true;
    bool failed = false;
    for (const TPart& part : Parts) {
      allEnded = allEnded && part.Outcome.has_value();
      failed = failed || (part.Outcome && !part.Outcome->Finished);
    }
    if (allEnded) return;
    // One part that fails or stops ends the whole: the others are stopped.
    if (failed && !StopAsked) {
      StopAsked = true;
      for (TPart& part : Parts) part.Worker->Stop();
    }
    // Lock is held from the empty-queue test up to this wait, so no change can slip in between
    // unnoticed.
    Changed.wait(guard);
  }
}

TTerminateInfo TSegmentedRun::Finish() {
  TTerminateInfo outcome;
  // Every part has an outcome by now. The first exception in part order is reported, and returning
  // here leaves Joined false, so Follow deletes the output.
  for (const TPart& part : Parts)
    if (part.Outcome->Exception) {
      outcome.Exception = true;
      outcome.ExceptionMsg = part.Outcome->ExceptionMsg;
      return outcome;
    }
  // A stopped run keeps what a stopped task keeps: the pictures up to where it stopped, here the segments
  // up to the first that did not finish (its part finalised by the stop), with the sound to their end.
  std::vector<TSegmentFile> segments;
  bool whole = !StopAsked;
  for (size_t i = 0; i < Job.Segments.size(); ++i) {
    // The pictures must be continuous, so the first unfinished segment ends the list; it is
    // included only if its file has any bytes.
    if (!Parts[i].Outcome->Finished && !HoldsSomething(Parts[i].FileName)) break;
    const int64_t from = EncodedFrom(Job, i);
    // With a clip from 0, a segment at 24 s encoded from 12 s gets Offset 12 s and From 12 s: its
    // picture at 12 s lands at 24 s and earlier ones are dropped.
    segments.push_back({Parts[i].FileName, from - Job.Segments.front().Start, Job.Segments[i].Start - from});
    if (!Parts[i].Outcome->Finished) {
      whole = false;
      break;
    }
  }
  if (Job.HasRest && !Parts.back().Outcome->Finished) whole = false;
  const std::string rest = Job.HasRest ? Parts.back().FileName : std::string();
  const std::string& output = Job.Whole.Outputs.front().FileName;
  std::string error = segments.empty() ? std::string() : JoinSegments(segments, rest, output, Job.Muxer, !whole);
  // A segment stopped before its first picture holds nothing to join: the pictures end before it.
  if (!error.empty() && !whole && segments.size() > 1) {
    segments.pop_back();
    error = JoinSegments(segments, rest, output, Job.Muxer, true);
  }
  if (whole && !error.empty()) {
    outcome.Exception = true;
    outcome.ExceptionMsg = error;
  } else {
    // For an incomplete run a join error is not reported as an exception; Joined just stays false.
    outcome.Finished = whole;
    Joined = !segments.empty() && error.empty();
  }
  return outcome;
}

void TSegmentedRun::Follow() {
  Following = std::this_thread::get_id();
  const std::string& output = Job.Whole.Outputs.front().FileName;
  TTerminateInfo outcome;
  std::string error;
  if (PrepareParts(error)) {
    // Comes before any worker starts, so the owner hears of the start ahead of all progress.
    if (Events.OnStarted) Events.OnStarted();
    for (TPart& part : Parts) part.Worker->Start();
    DeliverUntilPartsEnd();
    // An outcome is only a callback from the worker; waiting for each one lets Finish read the
    // parts without Lock.
    for (TPart& part : Parts) part.Worker->Wait();
    outcome = Finish();
  } else {
    outcome.Exception = true;
    outcome.ExceptionMsg = error;
  }
  // Nothing half-made stays: not the segments, and no output unless it was joined whole.
  std::string folder;
  {
    std::lock_guard<std::mutex> guard(Lock);
    // Swapped under Lock, so SegmentFolder returns an empty name before the folder is removed.
    folder.swap(Folder);
  }
  std::error_code ignored;
  if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  // Also covers a failed preparation and a stop that left no segment to join.
  if (!Joined) DeleteOutput(output);
  // Set before the terminate handler runs, while EndedFlag is set only after it returns.
  OverFlag = true;
  if (Events.OnTerminate) Events.OnTerminate(outcome);
  Following = std::thread::id();
  EndedFlag = true;
}

}  // namespace zephrion
