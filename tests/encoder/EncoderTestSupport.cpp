// What the encoder suites share: short clips, an event recorder and reading outputs back.
#include "tests/encoder/EncoderTestSupport.h"

#include <cstdlib>

#include "decode/FFDecoder.h"
#include "media/FFLog.h"
#include "tests/support/TestMedia.h"

namespace zephrion::test {

// Makes the input clips and worker jobs of the encoder tests, records the component's events and
// reads finished files back. Clips are named by their length in milliseconds, so 1.0 gives
// mpeg4_mp2_1000ms.avi and lengths that differ by a millisecond or more don't share a file. The
// recorder's handlers and its readers share one lock, and the readers return copies, so a test can
// poll while events still arrive.
std::string ShortClip(double seconds) {
  TClipSpec spec;
  spec.FileName = "encoder/mpeg4_mp2_" + std::to_string(static_cast<int>(seconds * 1000)) + "ms.avi";
  spec.VideoCodec = "mpeg4";
  spec.AudioCodec = "mp2";
  spec.Seconds = seconds;
  return GenerateClip(spec);
}

TWorkerJob WorkerClipJob(const std::string& input, const std::string& output) {
  TWorkerJob job;
  job.LogLevel = llWarning;
  job.InputName = input;
  TOutputOptions options;
  options.VideoCodec = "mpeg4";
  options.AudioCodec = "mp2";
  options.VideoBitrate = 2000000;
  job.Outputs.push_back({output, options});
  job.ThreadCount = 1;
  job.ProgressIntervalMs = 100;
  return job;
}

// The handlers keep a pointer to this recorder, so it has to outlive the last event the encoder
// sends.
TEventRecorder::TEventRecorder(TFFEncoder& encoder, bool progress) {
  // The event is recorded last, so that whoever sees it recorded also sees what the handler did.
  encoder.SetOnTerminate([this](TCustomEncoder*, const TTerminateInfo& info) {
    // Called without the lock, so the callback may use the recorder's own readers; the mutex is
    // not recursive. It has to be set before events can arrive.
    if (AfterTerminate) AfterTerminate(info);
    std::lock_guard<std::mutex> guard(Lock);
    Ended.push_back({info, std::this_thread::get_id()});
  });
  if (!progress) return;
  encoder.SetOnProgress([this](TCustomEncoder*, TProgressInfo* info) {
    std::lock_guard<std::mutex> guard(Lock);
    // Report and thread id are added under one lock, so equal indexes in the two lists belong
    // together.
    Reports.push_back(*info);
    ReportThreads.push_back(std::this_thread::get_id());
  });
}

std::vector<TTerminateRecord> TEventRecorder::Terminations() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Ended;
}

std::vector<TProgressInfo> TEventRecorder::Progress() const {
  std::lock_guard<std::mutex> guard(Lock);
  return Reports;
}

std::vector<std::thread::id> TEventRecorder::ProgressThreads() const {
  std::lock_guard<std::mutex> guard(Lock);
  return ReportThreads;
}

bool TEventRecorder::BatchEnded() const {
  std::lock_guard<std::mutex> guard(Lock);
  // Task index -1 marks the end of a batch. Only the last record counts, so events of a further
  // batch make this false again.
  return !Ended.empty() && Ended.back().Info.TaskIndex == -1;
}

TOutputFacts ReadOutput(const std::string& fileName) {
  TOutputFacts facts;
  TFFDecoder decoder;
  if (!decoder.LoadFile(fileName)) return facts;
  facts.Opened = true;
  AVFormatContext* context = decoder.FormatContext();
  facts.FormatName = context->iformat->name;
  facts.Duration = context->duration == AV_NOPTS_VALUE ? -1 : context->duration;
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVCodecParameters* parameters = context->streams[i]->codecpar;
    const char* name = av::avcodec_get_name(parameters->codec_id);
    // Only the first video stream is described, while each audio stream is counted and listed.
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && facts.VideoCodec.empty()) {
      facts.VideoCodec = name;
      facts.Width = parameters->width;
      facts.Height = parameters->height;
    } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (facts.AudioCodec.empty()) facts.AudioCodec = name;
      facts.AudioCodecs.push_back(name);
      ++facts.AudioStreams;
    }
  }
  return facts;
}

TPlainSegv::TPlainSegv() {
  for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    // The old value is copied before setenv replaces it, and WasSet tells an unset variable from
    // an empty one, so the destructor can restore either.
    Saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
    ::setenv(name, (Saved.back().Value + ":handle_segv=0").c_str(), 1);
  }
}

TPlainSegv::~TPlainSegv() {
  for (const TSaved& saved : Saved)
    if (saved.WasSet)
      ::setenv(saved.Name, saved.Value.c_str(), 1);
    else
      ::unsetenv(saved.Name);
}

}  // namespace zephrion::test
