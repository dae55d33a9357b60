// What the encoder component and a conversion worker say to each other: the job a worker runs (the calls
// that built the task in the caller's process, and what the component hands each task when it starts), the
// commands that reach it while it runs, and the events it sends back.
//
// On the wire every message is one frame: a 12-byte header (magic "ZWRK", protocol version, kind, payload
// length) and its payload. Payloads are read in full and checked before anything of them is used: a
// malformed, truncated or oversized message raises EWorkerMessage with a text that says what is wrong and is
// never half-applied.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "encoder/EncodeEvents.h"
#include "encoder/FFEncodeOptions.h"
#include "encoder/WatermarkRecord.h"
#include "media/Bitmap.h"

namespace zephrion {

inline constexpr uint32_t kWorkerMagic = 0x4B52575A;  // "ZWRK" in file order
inline constexpr uint16_t kWorkerProtocolVersion = 2;
inline constexpr size_t kWorkerHeaderSize = 12;

enum class TWorkerFrameKind : uint16_t {
  // To the worker.
  Job = 1,  // the first and only job of a worker
  Pause = 2,
  Resume = 3,
  Stop = 4,
  PreviewSwitch = 5,
  // From the worker.
  Started = 32,
  Progress = 33,
  Log = 34,
  Picture = 35,
  Terminate = 36,
};

// The largest payload of each kind: a job holds a few texts per output, a picture at most a 16384-wide
// 32-bit frame row by row within this bound, everything else a few hundred bytes.
size_t MaxWorkerPayload(TWorkerFrameKind kind);

// What is wrong with a message: the whole text ("<which message> is malformed: <detail>") and the detail
// alone, so that a reader who knows which message it expected can word it.
class EWorkerMessage : public std::runtime_error {
 public:
  EWorkerMessage(const std::string& message, std::string detail)
      : std::runtime_error(message + ": " + detail), DetailText(std::move(detail)) {}
  const std::string& Detail() const { return DetailText; }

 private:
  std::string DetailText;
};

struct TWorkerOutput {
  bool operator==(const TWorkerOutput&) const = default;

  std::string FileName;
  std::optional<TOutputOptions> Options;
};

struct TWorkerJob {
  bool operator==(const TWorkerJob&) const = default;

  std::string LibraryFolder;  // where the caller loaded the media libraries from (empty: the system)
  int LogLevel = 5;           // the caller's logger level (TLogLevel)
  std::string InputName;
  std::optional<TInputOptions> InputOptions;
  std::vector<TWorkerOutput> Outputs;  // 1 to MaxFiles, in the order they were set
  int ThreadCount = 0;                 // codec threads the budget gave the task (0: the engine's choice)
  int ProgressIntervalMs = 500;
  bool Preview = false;                     // the built-in preview window
  bool PreviewBitmap = false;               // preview pictures sent back as Picture events
  std::optional<TWarterMarkEft> Watermark;  // drawn on every output picture after the first
  // The output is a later segment of a split file: its first picture is not the file's first, and gets
  // the watermark too.
  bool WatermarkOnFirstPicture = false;
};

struct TWorkerPreviewSwitch {
  bool Preview = false;
  bool PreviewBitmap = false;
};

struct TWorkerStarted {};

struct TWorkerLog {
  int Level = 5;  // TLogLevel
  std::string Text;
};

struct TWorkerPicture {
  int FrameNumber = 0;
  int64_t PTS = 0;
  Bitmap Picture;
};

// What comes back from a worker. Progress and Terminate carry the encoder's own event records (their
// TaskIndex is not sent: the parent knows whose worker it is).
using TWorkerEvent = std::variant<TWorkerStarted, TProgressInfo, TWorkerLog, TWorkerPicture, TTerminateInfo>;

// Payloads. Decode* raise EWorkerMessage on anything malformed, and check each value's range.
std::vector<uint8_t> EncodeJob(const TWorkerJob& job);
TWorkerJob DecodeJob(std::span<const uint8_t> payload);
std::vector<uint8_t> EncodePreviewSwitch(const TWorkerPreviewSwitch& value);
TWorkerPreviewSwitch DecodePreviewSwitch(std::span<const uint8_t> payload);

// An event as its frame kind and payload, and back.
TWorkerFrameKind EventKind(const TWorkerEvent& event);
std::vector<uint8_t> EncodeEvent(const TWorkerEvent& event);
TWorkerEvent DecodeEvent(TWorkerFrameKind kind, std::span<const uint8_t> payload);

// The header of a frame, and its check: a wrong magic, another version, an unknown kind or a payload over
// the kind's bound raise EWorkerMessage.
std::vector<uint8_t> FrameHeader(TWorkerFrameKind kind, size_t payloadSize);
struct TFrameHeader {
  TWorkerFrameKind Kind = TWorkerFrameKind::Job;
  uint32_t PayloadSize = 0;
};
TFrameHeader DecodeFrameHeader(std::span<const uint8_t> header);

}  // namespace zephrion
