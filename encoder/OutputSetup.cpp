// SetOutputFile's work on a task: the first stream's codecs, presets, size and filters from the record or
// the option text, the target, the option text, the record's fields in their fixed order, the creation
// time and metadata, opening the output, and the extra streams the option text asks for.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encoder/CustomEncoder.h"
#include "engine/OptionTextLines.h"

namespace zephrion {
namespace {

// The option names whose values feed the streams: the first stream takes the record's value or the first
// such line, each extra stream the next unused line of its name.
constexpr const char* kStreamOptionNames[] = {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vf"};

class TStreamValues {
 public:
  TStreamValues(const TOutputOptions& record, const std::vector<TOptionLine>& lines) {
    const std::pair<const char*, const std::string*> fields[] = {
        {"acodec", &record.AudioCodec}, {"vcodec", &record.VideoCodec}, {"scodec", &record.SubtitleCodec},
        {"apre", &record.AudioPreset},  {"vpre", &record.VideoPreset},  {"spre", &record.SubtitlePreset},
        {"s", &record.FrameSize},       {"vf", &record.VideoFilters}};
    for (const auto& [name, value] : fields)
      if (!value->empty()) Defaults.push_back({name, *value});
    for (const TOptionLine& line : lines) {
      const std::string name = line.Name == "vfilters" ? "vf" : line.Name;
      if (line.Value.empty() || !IsStreamOption(name)) continue;
      if (Default(name).empty()) Defaults.push_back({name, line.Value});
      Unused.push_back({name, line.Value});
    }
  }

  // The first stream's value; empty when neither the record nor the text gives one.
  std::string Default(const std::string& name) const {
    for (const TOptionLine& entry : Defaults)
      if (entry.Name == name) return entry.Value;
    return {};
  }

  // The next unused line of that name for an extra stream, else the first stream's value.
  std::string TakeNext(const std::string& name) {
    for (auto entry = Unused.begin(); entry != Unused.end(); ++entry) {
      if (entry->Name != name) continue;
      std::string value = std::move(entry->Value);
      Unused.erase(entry);
      return value;
    }
    return Default(name);
  }

 private:
  static bool IsStreamOption(const std::string& name) {
    for (const char* candidate : kStreamOptionNames)
      if (name == candidate) return true;
    return false;
  }

  std::vector<TOptionLine> Defaults;
  std::vector<TOptionLine> Unused;
};

// An empty value leaves the setting as it is.
void SetNonEmpty(TCustomFFmpeg& task, const std::string& name, const std::string& value) {
  if (!value.empty()) task.SetOption(name, value);
}

void SetPositive(TCustomFFmpeg& task, const std::string& name, int value) {
  if (value > 0) task.SetOption(name, std::to_string(value));
}

void SetLibraryPositive(TCustomFFmpeg& task, const std::string& name, int value) {
  if (value > 0) task.SetLibraryOptionInt(name, value);
}

void ApplyTarget(TCustomFFmpeg& task, const TOutputOptions& record) {
  static const char* const kTargets[] = {"vcd", "svcd", "dvd"};
  if (record.Target < 1 || record.Target > 3) return;
  const std::string norm = record.TargetNorm == 1 ? "pal" : record.TargetNorm == 2 ? "ntsc" : "";
  const std::string defaultNorm = record.TargetDefaultNorm == 1 ? "pal" : "ntsc";
  task.ApplyTarget(kTargets[record.Target - 1], norm, defaultNorm);
}

// A day count of local date-time (days since 1899-12-30) as "YYYY-MM-DD hh:mm:ssZ" in UTC, through the
// system's time-zone rules for that local time.
std::string UtcTimeText(double dayCount) {
  constexpr double kUnixEpochDay = 25569.0;
  constexpr double kSecondsPerDay = 86400.0;
  const auto localSeconds = static_cast<std::time_t>(std::llround((dayCount - kUnixEpochDay) * kSecondsPerDay));
  std::tm local{};
  gmtime_r(&localSeconds, &local);  // the local fields, read as they stand
  local.tm_isdst = -1;
  const std::time_t utcSeconds = std::mktime(&local);
  std::tm utc{};
  gmtime_r(&utcSeconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &utc);
  return text;
}

void ApplyStreamInfo(TCustomFFmpeg& task, const TStreamInfo& info) {
  if (info.TimeStamp == 0)
    task.SetOption("timestamp", "now");
  else if (info.TimeStamp > 0)
    task.SetOption("timestamp", UtcTimeText(info.TimeStamp));
  if (info.Year > 0) task.AddMetadata("year", std::to_string(info.Year));
  if (info.Track > 0) task.AddMetadata("track", std::to_string(info.Track));
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
      {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
  for (const auto& [key, value] : texts)
    if (!value->empty()) task.AddMetadata(key, *value);
}

// The record's fields, in this order.
void ApplyRecordFields(TCustomFFmpeg& task, const TOutputOptions& o) {
  SetNonEmpty(task, "f", o.FileFormat);
  SetLibraryPositive(task, "packetsize", o.PacketSize);
  SetLibraryPositive(task, "muxrate", o.MuxRate);
  task.SetMuxMaxDelay(o.MuxMaxDelay);
  task.SetMuxPreload(o.MuxPreload);
  if (o.AudioDisable) task.SetOption("an", "1");
  task.SetAudioVolume(o.AudioVolume);
  SetPositive(task, "ac", o.AudioChannels);
  SetPositive(task, "ar", o.AudioSampleRate);
  SetLibraryPositive(task, "ab", o.AudioBitrate);
  SetLibraryPositive(task, "abt", o.AudioBitrateTolerance);
  SetNonEmpty(task, "alang", o.AudioLanguage);
  task.SetAudioSyncMethod(o.AudioSyncMethod);
  SetNonEmpty(task, "atag", o.AudioTag);
  if (o.VideoDisable) task.SetOption("vn", "1");
  SetNonEmpty(task, "r", o.FrameRate);
  SetNonEmpty(task, "aspect", o.AspectRatio);
  SetPositive(task, "croptop", o.CropTop);
  SetPositive(task, "cropbottom", o.CropBottom);
  SetPositive(task, "cropleft", o.CropLeft);
  SetPositive(task, "cropright", o.CropRight);
  SetLibraryPositive(task, "g", o.GopSize);
  SetLibraryPositive(task, "vb", o.VideoBitrate);
  if (o.ConstantQuality >= 0) {
    task.SetOption("crf", std::to_string(o.ConstantQuality));
    task.SetLibraryOptionInt("vb", 0);  // without a bitrate libvpx-vp9 keeps to the quality alone
  }
  SetPositive(task, "qscale", o.FixedQuantiser);
  SetLibraryPositive(task, "maxrate", o.MaxRate);
  SetLibraryPositive(task, "minrate", o.MinRate);
  SetLibraryPositive(task, "bt", o.BitrateTolerance);
  SetLibraryPositive(task, "bufsize", o.BufSize);
  task.SetVideoSyncMethod(o.VideoSyncMethod);
  SetNonEmpty(task, "vtag", o.VideoTag);
  SetNonEmpty(task, "vlang", o.VideoLanguage);
  if (o.SubtitleDisable) task.SetOption("sn", "1");
  SetNonEmpty(task, "slang", o.SubtitleLanguage);
  if (o.BurnSubtitleStream >= 0) task.SetOption("burnsub", std::to_string(o.BurnSubtitleStream));
  task.SetOption("isync", o.InputSync ? "1" : "0");
  if (o.CopyTimestamps) task.SetOption("copyts", "");
  task.SetStartTime(o.StartTime);
  task.SetRecordingTime(o.RecordingTime);
  ApplyStreamInfo(task, o.StreamInfo);
}

// Each newaudio, newvideo or newsubtitle line makes a stream with its own codec, preset, size and filters.
void AddExtraStreams(TCustomFFmpeg& task, const std::vector<TOptionLine>& lines, TStreamValues& values) {
  for (const TOptionLine& line : lines) {
    std::vector<const char*> names;
    if (line.Name == "newaudio")
      names = {"acodec", "apre"};
    else if (line.Name == "newvideo")
      names = {"vcodec", "vpre", "s", "vf"};
    else if (line.Name == "newsubtitle")
      names = {"scodec", "spre"};
    else
      continue;
    for (const char* name : names) SetNonEmpty(task, name, values.TakeNext(name));
    task.SetOption(line.Name, line.Value);
  }
}

// The further audio tracks of the record after its first: each converts its own input stream with the first
// track's codec and preset. An output that got no audio stream gets none of them either.
void AddAudioTracks(TCustomFFmpeg& task, const TOutputOptions& record, const TStreamValues& values) {
  if (record.AudioDisable || record.AudioStreams.size() < 2 || task.OutputFileCount() == 0) return;
  const std::vector<TOutputStreamEntry>& streams = task.OutputFile(task.OutputFileCount() - 1).Streams;
  const bool hasAudio = std::any_of(streams.begin(), streams.end(), [](const TOutputStreamEntry& entry) {
    return entry.Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
  });
  if (!hasAudio) return;
  for (size_t track = 1; track < record.AudioStreams.size(); ++track) {
    SetNonEmpty(task, "acodec", values.Default("acodec"));
    task.ApplyPreset("apre", values.Default("apre"));
    task.SetSourceStream(AVMEDIA_TYPE_AUDIO, record.AudioStreams[track]);
    task.SetOption("newaudio", "");
  }
}

// A kept subtitle of an output with several audio tracks comes after all of them: the output opens
// without it, and it is added once the further tracks are.
bool SubtitleFollowsAudioTracks(const TOutputOptions& record) {
  return !record.SubtitleDisable && !record.AudioDisable && record.AudioStreams.size() > 1;
}

void AddSubtitleAfterAudioTracks(TCustomFFmpeg& task, const TOutputOptions& record, const TStreamValues& values) {
  SetNonEmpty(task, "scodec", values.Default("scodec"));
  SetNonEmpty(task, "slang", record.SubtitleLanguage);
  task.SetOption("newsubtitle", "");
}

}  // namespace

bool TCustomEncoder::OpenOutput(TFFmpeg& task, const std::string& fileName, const TOutputOptions* options,
                                std::string& error) {
  const int output = task.OutputFileCount();
  bool join = false;
  std::vector<TOptionLine> lines;
  std::optional<TStreamValues> values;
  if (options != nullptr) {
    TOutputOptions& record = task.OutputRecord(output);
    record = *options;
    if (record.FileName.empty()) record.FileName = fileName;
    lines = OptionTextLines(record.ExtOptions);
    values.emplace(record, lines);
    ApplyTarget(task, record);
    for (const char* name : {"acodec", "vcodec", "scodec"}) SetNonEmpty(task, name, values->Default(name));
    for (const char* name : {"apre", "vpre", "spre"}) task.ApplyPreset(name, values->Default(name));
    task.ApplyOptionText(record.ExtOptions, false);
    ApplyRecordFields(task, record);
    if (SubtitleFollowsAudioTracks(record)) task.SetOption("sn", "1");
    SetNonEmpty(task, "s", values->Default("s"));
    task.SetOption("vf", values->Default("vf"));
    task.AudioHook = task.AudioHook || record.AudioHook;
    task.VideoInputHook = task.VideoInputHook || record.VideoInputHook;
    task.VideoOutputHook = task.VideoOutputHook || record.VideoOutputHook;
    task.SetRgbBitDepth(record.HookBitsPerPixel);
    if (!record.AudioStreams.empty()) task.SetSourceStream(AVMEDIA_TYPE_AUDIO, record.AudioStreams.front());
    join = record.Join;
  } else {
    task.OutputRecord(output) = TOutputOptions{};
  }

  if (task.OpenOutputFile(fileName, join) < 0) {
    error = task.GetLastError();
    task.OutputRecord(output) = TOutputOptions{};
    return false;
  }
  if (values) {
    const TOutputOptions& record = task.OutputRecord(output);
    AddAudioTracks(task, record, *values);
    if (SubtitleFollowsAudioTracks(record)) AddSubtitleAfterAudioTracks(task, record, *values);
    AddExtraStreams(task, lines, *values);
  }
  return true;
}

}  // namespace zephrion
