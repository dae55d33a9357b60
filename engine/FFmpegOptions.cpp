// The option table of a job: SetOption, the option text block, and the rows that need more than a
// field assignment.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <stdexcept>

#include "engine/FFmpeg.h"
#include "engine/OptionText.h"
#include "media/AppFolders.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names)
    if (name == candidate) return true;
  return false;
}

const std::initializer_list<const char*> kIgnoredNames = {
    "L", "h", "version", "formats", "codecs", "bsfs", "protocols", "filters", "i", "y", "benchmark"};
const std::initializer_list<const char*> kBoolNames = {"dump",   "hex",       "re",    "loop_input",  "shortest",
                                                       "intra",  "vn",        "sameq", "deinterlace", "psnr",
                                                       "qphist", "force_fps", "an",    "sn",          "isync"};
const std::initializer_list<const char*> kIntNames = {"loop_output", "vsync",   "async",        "vglobal", "programid",
                                                      "copyinkf",    "vframes", "aframes",      "vdt",     "dc",
                                                      "vol",         "vc",      "me_threshold", "top"};
const std::initializer_list<const char*> kFloatNames = {"adrift_threshold", "dts_delta_threshold", "aq", "muxdelay",
                                                        "muxpreload"};

bool BoolValue(const std::string& value) { return value != "0"; }

int64_t ParseTime(const std::string& name, const std::string& value, bool duration) {
  int64_t result = 0;
  if (av::av_parse_time(&result, value.c_str(), duration ? 1 : 0) < 0)
    RaiseFmt("Invalid %s specification for %s: %s", duration ? "duration" : "date", name.c_str(), value.c_str());
  return result;
}

// strtol over the text, then past exactly one separator character when there is one.
long ReadNumber(const char*& cursor, bool skipSeparator) {
  char* end = nullptr;
  const long number = std::strtol(cursor, &end, 10);
  cursor = end;
  if (skipSeparator && *cursor != '\0') ++cursor;
  return number;
}

}  // namespace

bool OptionTakesNoValue(const std::string& name) {
  return IsOneOf(name, kIgnoredNames) || IsOneOf(name, kBoolNames) ||
         IsOneOf(name, {"copyts", "xerror", "timelimit", "vstats", "newvideo", "newaudio", "newsubtitle"});
}

void TCustomFFmpeg::ApplyOptionText(const std::string& text, bool includeStreamOptions) {
  std::string rest = NormaliseLineBreaks(TrimText(text));
  while (!rest.empty()) {
    const auto lineEnd = rest.find('\n');
    const std::string line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string::npos ? std::string() : rest.substr(lineEnd + 1);
    const auto equals = line.find('=');
    const std::string name = LowerCase(line.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    if (IsOneOf(name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"})) continue;
    if (!includeStreamOptions && IsOneOf(name, {"acodec", "vcodec", "scodec", "s"})) continue;
    SetOption(name, value);
  }
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
  TOptionState& s = State;
  if (IsOneOf(name, kIgnoredNames)) {
    GetLogger().Log(this, llInfo, "Do nothing: option - " + name);
  } else if (name == "loglevel") {
    try {
      GetLogger().SetLogLevelByName(value);
    } catch (const std::invalid_argument& error) {
      throw FFmpegException(error.what());
    } catch (const std::out_of_range&) {
      throw FFmpegException("'" + value + "' is out of range for a log level");
    }
  } else if (name == "f") {
    if (value == "pgmyuv") {
      s.FormatName = "image2";
      s.PgmyuvCompat = true;
      GetLogger().Log(this, llInfo, "pgmyuv format is deprecated, use image2");
    } else if (!value.empty()) {
      s.FormatName = value;
    }
  } else if (name == "map") {
    SetMap(value);
  } else if (name == "map_meta_data") {
    SetMetaDataMap(value);
  } else if (name == "t") {
    SetRecordingTime(ParseTime(name, value, true));
  } else if (name == "fs") {
    s.FileSizeLimit = ToInt64(name, value);
  } else if (name == "ss") {
    s.StartTime = ParseTime(name, value, true);
  } else if (name == "itsoffset") {
    s.InputTsOffsetOption = ParseTime(name, value, true);
  } else if (name == "itsscale") {
    SetInputTsScale(value);
  } else if (name == "timestamp") {
    s.RecTimestamp = std::llround(static_cast<double>(ParseTime(name, value, false)) / 1000000.0);
  } else if (name == "metadata") {
    SetMetadataOption(value);
  } else if (name == "dframes") {
    s.MaxFrames[flData] = ToInt(name, value);
  } else if (name == "timelimit") {
    GetLogger().Log(this, llWarning, "Warning: -timelimit not implemented on Windows");
  } else if (IsOneOf(name, kBoolNames)) {
    const bool on = BoolValue(value);
    bool* const fields[] = {&s.PacketDump,  &s.HexDump,      &s.RateEmulation, &s.LoopInput,       &s.Shortest,
                            &s.IntraOnly,   &s.VideoDisable, &s.SameQuality,   &s.Deinterlace,     &s.DoPsnr,
                            &s.QpHistogram, &s.ForceFps,     &s.AudioDisable,  &s.SubtitleDisable, &s.InputSync};
    int index = 0;
    for (const char* candidate : kBoolNames) {
      if (name == candidate) *fields[index] = on;
      ++index;
    }
  } else if (name == "copyts") {
    s.CopyTimestamps = true;
  } else if (name == "xerror") {
    s.ExitOnError = true;
  } else if (IsOneOf(name, kIntNames)) {
    const int number = ToInt(name, value);
    int* const fields[] = {&s.LoopOutput,         &s.VideoSyncMethod,    &s.AudioSyncMethod,
                           &s.VideoGlobalHeader,  &s.ProgramId,          &s.CopyInitialNonKeyframes,
                           &s.MaxFrames[flVideo], &s.MaxFrames[flAudio], &s.VideoDiscard,
                           &s.IntraDcPrecision,   &s.AudioVolume,        &s.VideoChannel,
                           &s.MeThreshold,        &s.TopFieldFirst};
    int index = 0;
    for (const char* candidate : kIntNames) {
      if (name == candidate) *fields[index] = number;
      ++index;
    }
  } else if (name == "v") {
    s.Verbose = ToInt(name, value);
  } else if (IsOneOf(name, kFloatNames)) {
    const float number = static_cast<float>(ToFloat(name, value));
    float* const fields[] = {&s.AudioDriftThreshold, &s.DtsDeltaThreshold, &s.AudioQScale, &s.MuxMaxDelay,
                             &s.MuxPreload};
    int index = 0;
    for (const char* candidate : kFloatNames) {
      if (name == candidate) *fields[index] = number;
      ++index;
    }
  } else if (name == "target") {
    ApplyTargetOption(value);
  } else if (name == "threads") {
    throw FFmpegException("TODO: option - " + name);
  } else if (IsOneOf(name, {"b", "vb", "ab"})) {
    SetBitRate(name, value);
  } else if (name == "r") {
    if (av::av_parse_video_rate(&s.FrameRate, value.c_str()) < 0) throw FFmpegException("Incorrect frame rate");
  } else if (name == "s") {
    if (av::av_parse_video_size(&s.FrameWidth, &s.FrameHeight, value.c_str()) < 0)
      throw FFmpegException("Incorrect frame size");
  } else if (name == "aspect") {
    SetAspect(value);
  } else if (name == "pix_fmt") {
    if (value == "list") {
      LogFormatList(true);
    } else {
      s.FramePixelFormat = av::av_get_pix_fmt(value.c_str());
      if (s.FramePixelFormat == AV_PIX_FMT_NONE) RaiseFmt("Unknown pixel format requested: %s", value.c_str());
    }
  } else if (IsOneOf(name, {"croptop", "cropbottom", "cropleft", "cropright"})) {
    SetCrop(name, value);
  } else if (IsOneOf(name, {"padtop", "padbottom", "padleft", "padright", "padcolor"})) {
    throw FFmpegException("Please use vfilters=pad");
  } else if (name == "qscale") {
    const double quality = ToFloat(name, value);
    if (!(quality > 0 && quality <= 255)) throw FFmpegException("qscale must be > 0.0 and <= 255");
    s.VideoQScale = static_cast<float>(quality);
  } else if (name == "rc_override") {
    s.VideoRcOverride = value;
  } else if (IsOneOf(name, {"vcodec", "acodec", "scodec"})) {
    SetCodecName(name, value);
  } else if (name == "pass") {
    const int pass = ToInt(name, value);
    if (pass != 1 && pass != 2) throw FFmpegException("pass number can be only 1 or 2");
    s.PassNumber = pass;
  } else if (name == "passlogfile") {
    s.PassLogFilePrefix = value;
  } else if (name == "vstats") {
    SetVStats();
  } else if (name == "vstats_file") {
    s.VStatsFileName = value;
  } else if (name == "vhook") {
    SetVideoHook(value);
  } else if (IsOneOf(name, {"vfilters", "vf"})) {
    s.VideoFilters = value;
  } else if (IsOneOf(name, {"intra_matrix", "inter_matrix"})) {
    SetMatrix(name, value);
  } else if (IsOneOf(name, {"vtag", "atag", "stag"})) {
    SetTag(name, value);
  } else if (IsOneOf(name, {"newvideo", "newaudio", "newsubtitle"})) {
    NewStreamOption(name);
  } else if (name == "vlang") {
    s.VideoLanguage = value;
  } else if (name == "alang") {
    s.AudioLanguage = value;
  } else if (name == "slang") {
    s.SubtitleLanguage = value;
  } else if (name == "streamid") {
    SetStreamId(name, value);
  } else if (name == "ar") {
    const int rate = ToInt(name, value);
    if (rate > 0) s.AudioSampleRate = rate;
  } else if (name == "ac") {
    const int channels = ToInt(name, value);
    if (channels > 0) s.AudioChannels = channels;
  } else if (name == "sample_fmt") {
    if (value == "list")
      LogFormatList(false);
    else
      s.AudioSampleFormat = av::av_get_sample_fmt(value.c_str());
  } else if (name == "tvstd") {
    s.VideoStandard = value;
  } else if (IsOneOf(name, {"absf", "vbsf", "sbsf"})) {
    SetBitstreamFilter(name, value);
  } else if (IsOneOf(name, {"apre", "vpre", "spre", "fpre"})) {
    ApplyPreset(name, value);
  } else {
    SetLibraryOption(name, value);
  }
}

void TCustomFFmpeg::SetBitRate(const std::string& name, const std::string& value) {
  if (!SetLibraryOption(name, value)) return;
  const AVMediaType kind = name == "ab" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
  int64_t bitRate = 0;
  av::av_opt_get_int(LibraryOptionContexts().Codec(kind), "b", 0, &bitRate);
  if (bitRate < 1000)
    GetLogger().Log(this, llWarning,
                    "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void TCustomFFmpeg::SetAspect(const std::string& value) {
  if (value.empty()) return;
  double ratio = 0;
  const auto colon = value.find(':');
  if (colon != std::string::npos) {
    const int width = std::atoi(value.substr(0, colon).c_str());
    const int height = std::atoi(value.substr(colon + 1).c_str());
    if (height > 0) ratio = static_cast<double>(width) / height;
  } else {
    ratio = std::strtod(value.c_str(), nullptr);
  }
  if (ratio == 0) throw FFmpegException("Incorrect aspect ratio specification.");
  State.FrameAspectRatio = static_cast<float>(ratio);
}

void TCustomFFmpeg::SetCrop(const std::string& name, const std::string& value) {
  const int amount = ToInt(name, value);
  if (amount <= 0) return;
  const bool vertical = name == "croptop" || name == "cropbottom";
  if (vertical && amount >= State.FrameHeight)
    throw FFmpegException(
        "Vertical crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
        "second.");
  if (!vertical && amount >= State.FrameWidth)
    throw FFmpegException(
        "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop first and scale "
        "second.");
  GetLogger().Log(this, llWarning, "CropXXX is deprecated in favor of the crop avfilter");
  if (name == "croptop") State.CropTop = amount;
  if (name == "cropbottom") State.CropBottom = amount;
  if (name == "cropleft") State.CropLeft = amount;
  if (name == "cropright") State.CropRight = amount;
  (vertical ? State.FrameHeight : State.FrameWidth) -= amount;
}

void TCustomFFmpeg::SetCodecName(const std::string& name, const std::string& value) {
  if (value.empty()) return;
  std::string& codecName = name == "vcodec"   ? State.VideoCodecName
                           : name == "acodec" ? State.AudioCodecName
                                              : State.SubtitleCodecName;
  bool& streamCopy = name == "vcodec"   ? State.VideoStreamCopy
                     : name == "acodec" ? State.AudioStreamCopy
                                        : State.SubtitleStreamCopy;
  codecName.clear();
  if (value == "copy")
    streamCopy = true;
  else
    codecName = value;
}

void TCustomFFmpeg::SetTag(const std::string& name, const std::string& value) {
  if (value.empty()) return;
  const char* kind = name == "vtag" ? "video" : name == "atag" ? "audio" : "subtitle";
  if (value.size() != 4) RaiseFmt("%s tag parameter must be 4 chars", kind);
  const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(value[i])); };
  const uint32_t tag = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  (name == "vtag" ? State.VideoCodecTag : name == "atag" ? State.AudioCodecTag : State.SubtitleCodecTag) = tag;
}

void TCustomFFmpeg::SetBitstreamFilter(const std::string& name, const std::string& value) {
  if (value.empty() || value[0] == '=') return;
  const auto equals = value.find('=');
  const std::string filterName = equals == std::string::npos ? value : value.substr(0, equals);
  const AVBitStreamFilter* filter = av::av_bsf_get_by_name(filterName.c_str());
  AVBSFContext* context = nullptr;
  if (filter == nullptr || av::av_bsf_alloc(filter, &context) < 0)
    RaiseFmt("Unknown bitstream filter %s", TrimText(value).c_str());
  TBsfChain& chain = name[0] == 'v'   ? State.VideoBsfChain
                     : name[0] == 'a' ? State.AudioBsfChain
                                      : State.SubtitleBsfChain;
  chain.emplace_back(context);
}

void TCustomFFmpeg::SetMatrix(const std::string& name, const std::string& value) {
  std::optional<TQuantMatrix>& matrix = name == "intra_matrix" ? State.IntraMatrix : State.InterMatrix;
  matrix.emplace();
  matrix->fill(0);
  const char* cursor = value.c_str();
  for (int i = 0; i < 64; ++i) {
    (*matrix)[i] = static_cast<uint16_t>(std::strtol(cursor, nullptr, 10));
    if (i == 63) break;
    const char* comma = std::strchr(cursor, ',');
    if (comma == nullptr) RaiseFmt("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i);
    cursor = comma + 1;
  }
}

void TCustomFFmpeg::SetStreamId(const std::string& name, const std::string& value) {
  const auto colon = value.find(':');
  const std::string indexText = colon == std::string::npos ? value : value.substr(0, colon);
  const std::string idText = colon == std::string::npos ? std::string() : value.substr(colon + 1);
  if (indexText.empty() || idText.empty())
    RaiseFmt("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", value.c_str(), name.c_str());
  const int index = ToInt(name, indexText);
  const int id = ToInt(name, idText);
  if (index < 0 || index >= MaxStreams) RaiseFmt("stream index over MAX_STREAMS(%d)", MaxStreams);
  State.StreamIdMap[index] = id;
}

void TCustomFFmpeg::SetMap(const std::string& value) {
  if (static_cast<int>(State.StreamMaps.size()) >= MaxStreamMaps)
    RaiseFmt("Too many stream maps (at most %d)", MaxStreamMaps);
  const char* cursor = value.c_str();
  TStreamMap map;
  map.FileIndex = static_cast<int>(ReadNumber(cursor, true));
  map.StreamIndex = static_cast<int>(ReadNumber(cursor, false));
  if (*cursor != '\0') {
    ++cursor;
    map.SyncFileIndex = static_cast<int>(ReadNumber(cursor, true));
    map.SyncStreamIndex = static_cast<int>(ReadNumber(cursor, false));
  } else {
    map.SyncFileIndex = map.FileIndex;
    map.SyncStreamIndex = map.StreamIndex;
  }
  State.StreamMaps.push_back(map);
}

void TCustomFFmpeg::SetMetaDataMap(const std::string& value) {
  if (static_cast<int>(State.MetaDataMaps.size()) >= MaxMetaDataMaps)
    RaiseFmt("Too many metadata maps (at most %d)", MaxMetaDataMaps);
  const char* cursor = value.c_str();
  TMetaDataMap map;
  map.OutputFile = static_cast<int>(ReadNumber(cursor, true));
  map.InputFile = static_cast<int>(ReadNumber(cursor, false));
  State.MetaDataMaps.push_back(map);
}

void TCustomFFmpeg::SetInputTsScale(const std::string& value) {
  const char* cursor = value.c_str();
  const long stream = ReadNumber(cursor, true);
  const double scale = std::strtod(cursor, nullptr);
  if (stream < 0 || stream >= MaxStreams) RaiseFmt("stream index over MAX_STREAMS(%d)", MaxStreams);
  if (InputFileCount() >= MaxFiles) RaiseFmt("Too many input files (at most %d)", MaxFiles);
  State.InputTsScale[InputFileCount()][stream] = scale;
}

void TCustomFFmpeg::SetMetadataOption(const std::string& value) {
  const auto equals = value.find('=');
  if (equals == std::string::npos) throw FFmpegException("Missing =");
  AddMetadata(value.substr(0, equals), value.substr(equals + 1));
}

// The module path and its arguments: words separated by "|" when the value has one, else by spaces
// (successive separators count as one), at most 254 of them.
void TCustomFFmpeg::SetVideoHook(const std::string& value) {
  const char* separators = value.find('|') != std::string::npos ? "|" : " ";
  std::vector<std::string> words;
  for (size_t start = value.find_first_not_of(separators); start != std::string::npos && words.size() < 254;
       start = value.find_first_not_of(separators, start)) {
    const size_t end = value.find_first_of(separators, start);
    words.push_back(value.substr(start, end - start));
    start = end;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (FrameHookAdd(FrameHooks, static_cast<int>(words.size()), argv.data()) != 0)
    throw FFmpegException("Failed to add video hook function: " + value);
  State.UsingVideoHook = true;
}

void TCustomFFmpeg::SetVStats() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H%M%S", &local);
  State.VStatsFileName = FormatText("%svstats_%s.log", ExecutableDir().c_str(), clock);
}

void TCustomFFmpeg::ApplyTargetOption(const std::string& value) {
  std::string type = TrimText(value);
  std::string norm = "auto";
  for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
    if (StartsWith(type, prefix)) {
      norm = std::string(prefix, std::strlen(prefix) - 1);
      type = type.substr(std::strlen(prefix));
      break;
    }
  }
  ApplyTarget(type, norm, "ntsc");
}

void TCustomFFmpeg::NewStreamOption(const std::string& name) {
  if (OutputFiles.empty()) throw FFmpegException("At least one output file must be specified");
  TOutputFileEntry& file = *OutputFiles.back();
  if (name == "newvideo") NewVideoStream(file);
  if (name == "newaudio") NewAudioStream(file);
  if (name == "newsubtitle") NewSubtitleStream(file);
}

void TCustomFFmpeg::LogFormatList(bool pixelFormats) {
  char line[128];
  const int count = pixelFormats ? static_cast<int>(AV_PIX_FMT_NB) : static_cast<int>(AV_SAMPLE_FMT_NB);
  for (int i = -1; i < count; ++i) {
    if (pixelFormats) {
      if (i >= 0 && av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(i)) == nullptr) continue;
      av::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(i));
    } else {
      av::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(i));
    }
    GetLogger().Log(this, llInfo, TrimText(line));
  }
}

}  // namespace zephrion
