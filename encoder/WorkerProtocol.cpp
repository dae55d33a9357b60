// The worker messages' payloads: every record is written and read by one field list (the Fields functions
// below), so writer and reader cannot disagree on order or kind. Numbers are little-endian, texts a 32-bit
// byte count and their bytes, optional parts and flags one byte that must be 0 or 1.
#include "encoder/WorkerProtocol.h"

#include <cstring>
#include <type_traits>

#include "engine/OptionState.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

constexpr size_t kMaxJobPayload = 4u << 20;
constexpr size_t kMaxSmallPayload = 64u << 10;
// 268435456 bytes. A 16384-wide row at 32 bits takes 65536 bytes, so 4096 such rows fill the bound
// before the header fields are counted.
constexpr size_t kMaxPicturePayload = 256u << 20;
constexpr int kProgressIntervalFloorMs = 100;
constexpr int kMostWorkerThreads = 4096;
constexpr uint32_t kMostListEntries = 1024;

// Appends values to Bytes. The second parameter of each call is ignored; it is there so that a
// field list can pass the same arguments to a writer and to a reader.
class TWriter {
 public:
  // Takes numbers and bool but not enums, which callers must cast to a fixed-width integer first.
  // The C++ type of a field sets its size on the wire, so changing int to int64_t in a record
  // changes the format.
  template <typename T>
  requires std::is_arithmetic_v<T>
  void operator()(const T& value, const char* = nullptr) {
    if constexpr (std::is_same_v<T, bool>) {
      Bytes.push_back(value ? 1 : 0);
    } else {
      const size_t at = Bytes.size();
      Bytes.resize(at + sizeof value);
      // Copies the bytes in the machine's own order, so the little-endian layout holds on a
      // little-endian host.
      std::memcpy(Bytes.data() + at, &value, sizeof value);
    }
  }
  // The text "ab" becomes six bytes: 02 00 00 00 61 62. No terminator is written, and a NUL inside
  // the text is kept.
  void operator()(const std::string& text, const char* = nullptr) {
    (*this)(static_cast<uint32_t>(text.size()));
    Bytes.insert(Bytes.end(), text.begin(), text.end());
  }
  void operator()(const std::vector<int>& values, const char* = nullptr) {
    (*this)(static_cast<uint32_t>(values.size()));
    for (const int value : values) (*this)(value);
  }
  // Writes no length: the reader must be able to work out the size from fields written before.
  void Raw(const uint8_t* data, size_t size) { Bytes.insert(Bytes.end(), data, data + size); }

  std::vector<uint8_t> Bytes;
};

// Reads a payload front to back; every step checks that its bytes are there and names the field it was
// reading when they are not.
class TReader {
 public:
  // Keeps a view of the payload, not a copy, so the payload must outlive the reader.
  TReader(std::span<const uint8_t> payload, const char* message) : Data(payload), Message(message) {}

  template <typename T>
  requires std::is_arithmetic_v<T>
  void operator()(T& value, const char* field) {
    // bool counts as arithmetic too, so it is taken out first: copying a byte such as 2 straight
    // into a bool would be undefined behaviour.
    if constexpr (std::is_same_v<T, bool>) {
      const uint8_t byte = Take(1, field)[0];
      if (byte > 1) Fail(std::string(field) + " is neither true nor false");
      value = byte == 1;
    } else {
      std::memcpy(&value, Take(sizeof value, field), sizeof value);
      // NaN is the one value that differs from itself. Let through, it would make every later
      // range comparison false.
      if constexpr (std::is_floating_point_v<T>)
        if (value != value) Fail(std::string(field) + " is not a number");
    }
  }
  void operator()(std::string& text, const char* field) {
    uint32_t size = 0;
    (*this)(size, field);
    // The stated size is checked against the remaining bytes before the text is allocated, so a
    // length near 4 GB in a short payload fails without reserving memory.
    const uint8_t* bytes = Take(size, field);
    text.assign(reinterpret_cast<const char*>(bytes), size);
  }
  void operator()(std::vector<int>& values, const char* field) {
    uint32_t count = 0;
    (*this)(count, field);
    // Must come before resize: the count is just a number from the message, and this holds the
    // allocation to 1024 entries.
    if (count > kMostListEntries) Fail(std::string(field) + " lists more than " + std::to_string(kMostListEntries));
    values.resize(count);
    for (int& value : values) (*this)(value, field);
  }
  const uint8_t* Take(size_t size, const char* field) {
    // Offset never passes the end, so the subtraction cannot wrap, while Offset + size might. With
    // 10 bytes and Offset 6, a request for 5 fails because 5 > 4; a request for 4 passes and ends
    // exactly at the end.
    if (size > Data.size() - Offset) Fail(std::string(field) + " runs past the end (truncated)");
    const uint8_t* at = Data.data() + Offset;
    Offset += size;
    return at;
  }
  // Called after the last field: leftover bytes mean that the sender used a longer field list.
  void End() {
    if (Offset != Data.size()) Fail(std::to_string(Data.size() - Offset) + " bytes follow its end");
  }
  // Adds the full stop itself, so details are passed without one: "The conversion job message is
  // malformed: ThreadCount 5000 is out of range." Being noreturn, it lets callers go on below a
  // failed check as if the value were good.
  [[noreturn]] void Fail(const std::string& detail) const { throw EWorkerMessage(Message, detail + "."); }

 private:
  std::span<const uint8_t> Data;
  size_t Offset = 0;
  std::string Message;
};

// An optional part: a presence flag, then the part's own fields.
template <typename TArchive, typename T, typename TFields>
void Optional(TArchive& archive, std::optional<T>& value, const char* field, TFields fields) {
  // In a reader the flag starts false and is overwritten from the payload; a set flag then creates
  // the part before its fields are filled. An absent part takes one byte.
  bool present = value.has_value();
  archive(present, field);
  if (present && !value) value.emplace();
  if (present) fields(archive, *value);
}
// The writer needs its own overload because its records are const: the general form cannot bind a
// const optional, nor could it call emplace on one.
template <typename T, typename TFields>
void Optional(TWriter& writer, const std::optional<T>& value, const char* field, TFields fields) {
  writer(value.has_value(), field);
  if (value) fields(writer, *value);
}

// The field lists. R is the record or its const form: the writer reads the fields, the reader fills them.
template <typename A, typename R>
void StreamInfoFields(A& a, R& s) {
  a(s.TimeStamp, "StreamInfo.TimeStamp");
  a(s.Year, "StreamInfo.Year");
  a(s.Track, "StreamInfo.Track");
  a(s.Title, "StreamInfo.Title");
  a(s.Author, "StreamInfo.Author");
  a(s.Copyright, "StreamInfo.Copyright");
  a(s.Comment, "StreamInfo.Comment");
  a(s.Album, "StreamInfo.Album");
  a(s.Genre, "StreamInfo.Genre");
}

template <typename A, typename R>
void InputFields(A& a, R& o) {
  // The names serve the reader's error texts. "input" and "output" are put before those that both
  // option records have, so a message tells which record failed.
  a(o.FileName, "input FileName");
  a(o.FileFormat, "input FileFormat");
  a(o.StartTime, "input StartTime");
  a(o.ProgramId, "input ProgramId");
  a(o.SubtitleFile, "input SubtitleFile");
  a(o.ExtOptions, "input ExtOptions");
}

// The order of these lines is the wire order. A field missing here would not fail: it would arrive
// with its default value. Any change to the list changes the format, and kWorkerProtocolVersion is
// what lets two differently built programs notice.
template <typename A, typename R>
void OutputFields(A& a, R& o) {
  a(o.FileName, "output FileName");
  a(o.FileExt, "FileExt");
  a(o.FileFormat, "output FileFormat");
  a(o.PacketSize, "PacketSize");
  a(o.MuxRate, "MuxRate");
  a(o.MuxMaxDelay, "MuxMaxDelay");
  a(o.MuxPreload, "MuxPreload");
  a(o.AudioCodec, "AudioCodec");
  a(o.AudioPreset, "AudioPreset");
  a(o.AudioDisable, "AudioDisable");
  a(o.AudioVolume, "AudioVolume");
  a(o.AudioChannels, "AudioChannels");
  a(o.AudioStreams, "AudioStreams");
  a(o.AudioSampleRate, "AudioSampleRate");
  a(o.AudioBitrate, "AudioBitrate");
  a(o.AudioBitrateTolerance, "AudioBitrateTolerance");
  a(o.AudioLanguage, "AudioLanguage");
  a(o.AudioSyncMethod, "AudioSyncMethod");
  a(o.AudioTag, "AudioTag");
  a(o.VideoCodec, "VideoCodec");
  a(o.VideoPreset, "VideoPreset");
  a(o.VideoDisable, "VideoDisable");
  a(o.FrameRate, "FrameRate");
  a(o.FrameSize, "FrameSize");
  a(o.AspectRatio, "AspectRatio");
  a(o.CropTop, "CropTop");
  a(o.CropBottom, "CropBottom");
  a(o.CropLeft, "CropLeft");
  a(o.CropRight, "CropRight");
  a(o.GopSize, "GopSize");
  a(o.VideoBitrate, "VideoBitrate");
  a(o.ConstantQuality, "ConstantQuality");
  a(o.FixedQuantiser, "FixedQuantiser");
  a(o.MaxRate, "MaxRate");
  a(o.MinRate, "MinRate");
  a(o.BitrateTolerance, "BitrateTolerance");
  a(o.BufSize, "BufSize");
  a(o.VideoSyncMethod, "VideoSyncMethod");
  a(o.VideoTag, "VideoTag");
  a(o.VideoFilters, "VideoFilters");
  a(o.VideoLanguage, "VideoLanguage");
  a(o.SubtitleCodec, "SubtitleCodec");
  a(o.SubtitlePreset, "SubtitlePreset");
  a(o.SubtitleDisable, "SubtitleDisable");
  a(o.SubtitleLanguage, "SubtitleLanguage");
  a(o.BurnSubtitleStream, "BurnSubtitleStream");
  a(o.InputSync, "InputSync");
  a(o.CopyTimestamps, "CopyTimestamps");
  a(o.StartTime, "output StartTime");
  a(o.RecordingTime, "RecordingTime");
  StreamInfoFields(a, o.StreamInfo);
  a(o.Target, "Target");
  a(o.TargetNorm, "TargetNorm");
  a(o.TargetDefaultNorm, "TargetDefaultNorm");
  a(o.AudioHook, "AudioHook");
  a(o.VideoInputHook, "VideoInputHook");
  a(o.VideoOutputHook, "VideoOutputHook");
  a(o.HookBitsPerPixel, "HookBitsPerPixel");
  a(o.Join, "Join");
  a(o.ExtOptions, "output ExtOptions");
}

template <typename A, typename R>
void WatermarkFields(A& a, R& w) {
  a(w.Enabled, "watermark Enabled");
  a(w.Text, "watermark Text");
  a(w.Left, "watermark Left");
  a(w.Top, "watermark Top");
  a(w.FontName, "watermark FontName");
  a(w.FontSize, "watermark FontSize");
  a(w.FontColor, "watermark FontColor");
  a(w.FontStyle, "watermark FontStyle");
}

template <typename A, typename R>
void ProgressFields(A& a, R& p) {
  a(p.CurrentInputFile, "CurrentInputFile");
  a(p.FrameNumber, "FrameNumber");
  a(p.Fps, "Fps");
  a(p.Quality, "Quality");
  a(p.Bitrate, "Bitrate");
  a(p.TotalSize, "TotalSize");
  a(p.CurrentTime, "CurrentTime");
  a(p.TotalDuration, "TotalDuration");
}

// TaskIndex is absent, so a decoded record holds its default there until the receiver sets it.
template <typename A, typename R>
void TerminateFields(A& a, R& t) {
  a(t.Finished, "Finished");
  a(t.Exception, "Exception");
  a(t.ExceptionMsg, "ExceptionMsg");
  a(t.Note, "Note");
}

// Shared by the hook depth in a job and the depth of a picture event, so both ends accept the same
// set.
bool ValidDepth(int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// The worker casts a job's level to TLogLevel, so numbers outside the enum's ends have to be
// stopped here.
bool ValidLogLevel(int level) { return level >= llQuiet && level <= llDebug; }

// What a job must hold to be run: checked after the whole payload was read.
void CheckJob(const TWorkerJob& job, TReader& reader) {
  if (job.InputName.empty()) reader.Fail("it names no input file");
  if (job.Outputs.empty()) reader.Fail("it names no output file");
  for (const TWorkerOutput& output : job.Outputs) {
    if (output.FileName.empty()) reader.Fail("an output file has no name");
    // An output without options has no depth to check and passes.
    if (output.Options && !ValidDepth(output.Options->HookBitsPerPixel))
      reader.Fail("HookBitsPerPixel " + std::to_string(output.Options->HookBitsPerPixel) + " is no picture depth");
  }
  // A std::string can hold a NUL, but a C file call stops at it: a name "a.mp4", NUL, ".txt" would
  // open "a.mp4".
  const auto hasNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (hasNul(job.InputName) || hasNul(job.LibraryFolder)) reader.Fail("a file name holds a NUL byte");
  for (const TWorkerOutput& output : job.Outputs)
    if (hasNul(output.FileName)) reader.Fail("a file name holds a NUL byte");
  if (!ValidLogLevel(job.LogLevel)) reader.Fail("LogLevel " + std::to_string(job.LogLevel) + " is out of range");
  if (job.ThreadCount < 0 || job.ThreadCount > kMostWorkerThreads)
    reader.Fail("ThreadCount " + std::to_string(job.ThreadCount) + " is out of range");
  if (job.ProgressIntervalMs < kProgressIntervalFloorMs)
    reader.Fail("ProgressIntervalMs " + std::to_string(job.ProgressIntervalMs) + " is below 100");
}

// Everything in a job except Outputs, which EncodeJob and DecodeJob handle themselves because the
// count needs its own limit before the list is sized.
template <typename A, typename R>
void JobFields(A& a, R& job) {
  a(job.LibraryFolder, "LibraryFolder");
  a(job.LogLevel, "LogLevel");
  a(job.InputName, "InputName");
  Optional(a, job.InputOptions, "input options", [](auto& archive, auto& record) { InputFields(archive, record); });
  a(job.ThreadCount, "ThreadCount");
  a(job.ProgressIntervalMs, "ProgressIntervalMs");
  a(job.Preview, "Preview");
  a(job.PreviewBitmap, "PreviewBitmap");
  Optional(a, job.Watermark, "watermark", [](auto& archive, auto& record) { WatermarkFields(archive, record); });
  a(job.WatermarkOnFirstPicture, "WatermarkOnFirstPicture");
}

}  // namespace

// Kinds without a case of their own share the small bound of 65536 bytes, so a new kind with
// larger payloads needs a case here.
size_t MaxWorkerPayload(TWorkerFrameKind kind) {
  switch (kind) {
    case TWorkerFrameKind::Job:
      return kMaxJobPayload;
    case TWorkerFrameKind::Picture:
      return kMaxPicturePayload;
    default:
      return kMaxSmallPayload;
  }
}

std::vector<uint8_t> EncodeJob(const TWorkerJob& job) {
  TWriter writer;
  JobFields(writer, job);
  // The cast fixes the count at four bytes, which is what the reader takes; a bare size_t would be
  // written in its own width.
  writer(static_cast<uint32_t>(job.Outputs.size()));
  for (const TWorkerOutput& output : job.Outputs) {
    writer(output.FileName);
    Optional(writer, output.Options, "output options",
             [](TWriter& archive, const TOutputOptions& record) { OutputFields(archive, record); });
  }
  // Bytes is a member, not a local variable, so without std::move it would be copied on return.
  return std::move(writer.Bytes);
}

TWorkerJob DecodeJob(std::span<const uint8_t> payload) {
  TReader reader(payload, "The conversion job message is malformed");
  TWorkerJob job;
  JobFields(reader, job);
  uint32_t outputs = 0;
  reader(outputs, "the output count");
  // Checked before resize, so a false count cannot size the list. Zero passes here and is refused
  // by CheckJob.
  if (outputs > static_cast<uint32_t>(MaxFiles))
    reader.Fail(std::to_string(outputs) + " outputs exceed the " + std::to_string(MaxFiles) + " a task may have");
  job.Outputs.resize(outputs);
  for (TWorkerOutput& output : job.Outputs) {
    reader(output.FileName, "an output's name");
    Optional(reader, output.Options, "output options",
             [](TReader& archive, TOutputOptions& record) { OutputFields(archive, record); });
  }
  reader.End();
  CheckJob(job, reader);
  return job;
}

std::vector<uint8_t> EncodePreviewSwitch(const TWorkerPreviewSwitch& value) {
  TWriter writer;
  writer(value.Preview);
  writer(value.PreviewBitmap);
  return std::move(writer.Bytes);
}

// The payload is exactly two flag bytes: with one, PreviewBitmap is reported as truncated; with
// three, End reports the extra byte.
TWorkerPreviewSwitch DecodePreviewSwitch(std::span<const uint8_t> payload) {
  TReader reader(payload, "The preview switch message is malformed");
  TWorkerPreviewSwitch value;
  reader(value.Preview, "Preview");
  reader(value.PreviewBitmap, "PreviewBitmap");
  reader.End();
  return value;
}

// Goes with EncodeEvent: the payload does not say what it is, so the kind has to travel in the
// frame header. std::visit needs an overload for every alternative, so a new event type does not
// compile until it is given a kind.
TWorkerFrameKind EventKind(const TWorkerEvent& event) {
  struct TKinds {
    TWorkerFrameKind operator()(const TWorkerStarted&) const { return TWorkerFrameKind::Started; }
    TWorkerFrameKind operator()(const TProgressInfo&) const { return TWorkerFrameKind::Progress; }
    TWorkerFrameKind operator()(const TWorkerLog&) const { return TWorkerFrameKind::Log; }
    TWorkerFrameKind operator()(const TWorkerPicture&) const { return TWorkerFrameKind::Picture; }
    TWorkerFrameKind operator()(const TTerminateInfo&) const { return TWorkerFrameKind::Terminate; }
  };
  return std::visit(TKinds{}, event);
}

std::vector<uint8_t> EncodeEvent(const TWorkerEvent& event) {
  TWriter writer;
  struct TEncode {
    TWriter& W;
    // The kind alone says it; the payload stays empty.
    void operator()(const TWorkerStarted&) const {}
    void operator()(const TProgressInfo& progress) const { ProgressFields(W, progress); }
    void operator()(const TWorkerLog& log) const {
      W(log.Level);
      W(log.Text);
    }
    void operator()(const TWorkerPicture& picture) const {
      W(picture.FrameNumber);
      W(picture.PTS);
      // These accessors' return types decide how many bytes are written, and they must match the
      // three ints DecodeEvent reads.
      W(picture.Picture.Width());
      W(picture.Picture.Height());
      W(picture.Picture.BitsPerPixel());
      // The rows go out as the bitmap stores them, with no length in front; the reader derives it
      // from width, height and depth.
      W.Raw(picture.Picture.Bits(),
            static_cast<size_t>(picture.Picture.BytesPerRow()) * static_cast<size_t>(picture.Picture.Height()));
    }
    void operator()(const TTerminateInfo& terminate) const { TerminateFields(W, terminate); }
  };
  std::visit(TEncode{writer}, event);
  return std::move(writer.Bytes);
}

TWorkerEvent DecodeEvent(TWorkerFrameKind kind, std::span<const uint8_t> payload) {
  TReader reader(payload, "A message from the conversion worker is malformed");
  TWorkerEvent event;
  switch (kind) {
    case TWorkerFrameKind::Started:
      event = TWorkerStarted{};
      break;
    case TWorkerFrameKind::Progress: {
      TProgressInfo progress;
      ProgressFields(reader, progress);
      event = progress;
      break;
    }
    case TWorkerFrameKind::Log: {
      TWorkerLog log;
      reader(log.Level, "Level");
      reader(log.Text, "Text");
      if (!ValidLogLevel(log.Level)) reader.Fail("log level " + std::to_string(log.Level) + " is out of range");
      event = std::move(log);
      break;
    }
    case TWorkerFrameKind::Picture: {
      TWorkerPicture picture;
      int width = 0, height = 0, bits = 0;
      reader(picture.FrameNumber, "FrameNumber");
      reader(picture.PTS, "PTS");
      reader(width, "Width");
      reader(height, "Height");
      reader(bits, "BitsPerPixel");
      if (!ValidDepth(bits)) reader.Fail(std::to_string(bits) + " bits per pixel is no picture depth");
      // Also keeps the size arithmetic small: the largest sides at 32 bits give 65536 * 16384 =
      // 2^30 bytes. The payload bound of the kind is tighter still.
      if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        reader.Fail("a " + std::to_string(width) + "x" + std::to_string(height) + " picture is out of range");
      const size_t size = static_cast<size_t>(Bitmap::BytesPerRow(width, bits)) * static_cast<size_t>(height);
      // Taken before SetFormat, so the bitmap is sized after the pixels are known to be present.
      const uint8_t* pixels = reader.Take(size, "the pixels");
      picture.Picture.SetFormat(width, height, bits);
      std::memcpy(picture.Picture.Bits(), pixels, size);
      event = std::move(picture);
      break;
    }
    case TWorkerFrameKind::Terminate: {
      TTerminateInfo terminate;
      TerminateFields(reader, terminate);
      event = std::move(terminate);
      break;
    }
    // Commands end up here: Stop has a valid header, but as an event it fails with "kind 4 is no
    // event".
    default:
      reader.Fail("kind " + std::to_string(static_cast<int>(kind)) + " is no event");
  }
  // Runs for every kind, so a Started message that carries bytes is refused too.
  reader.End();
  return event;
}

// 4 + 2 + 2 + 4 bytes make the 12 of kWorkerHeaderSize. A Stop without payload is 5A 57 52 4B, 02
// 00, 04 00, 00 00 00 00.
std::vector<uint8_t> FrameHeader(TWorkerFrameKind kind, size_t payloadSize) {
  TWriter writer;
  writer(kWorkerMagic);
  writer(kWorkerProtocolVersion);
  writer(static_cast<uint16_t>(kind));
  writer(static_cast<uint32_t>(payloadSize));
  return std::move(writer.Bytes);
}

TFrameHeader DecodeFrameHeader(std::span<const uint8_t> header) {
  TReader reader(header, "A conversion worker message is malformed");
  uint32_t magic = 0;
  uint16_t version = 0;
  uint16_t kind = 0;
  TFrameHeader result;
  reader(magic, "the header");
  // Magic, then version, are judged before the rest is read, because the later fields have a known
  // meaning only in this version's layout.
  if (magic != kWorkerMagic) reader.Fail("it does not start as a worker message");
  reader(version, "the version");
  if (version != kWorkerProtocolVersion)
    reader.Fail("version " + std::to_string(version) + " is not this program's " +
                std::to_string(kWorkerProtocolVersion));
  reader(kind, "the kind");
  reader(result.PayloadSize, "the length");
  reader.End();
  // Repeats the two number ranges of TWorkerFrameKind, so a kind added to the enum must be added
  // here as well. The cast below relies on it.
  const bool known = (kind >= 1 && kind <= 5) || (kind >= 32 && kind <= 36);
  if (!known) reader.Fail("kind " + std::to_string(kind) + " is unknown");
  result.Kind = static_cast<TWorkerFrameKind>(kind);
  // The bound itself is allowed: a job of 4194304 bytes passes, one byte more fails. Checking it
  // in the header lets a receiver refuse a frame before making room for its payload.
  if (result.PayloadSize > MaxWorkerPayload(result.Kind))
    reader.Fail("its length " + std::to_string(result.PayloadSize) + " exceeds the bound of its kind");
  return result;
}

}  // namespace zephrion
