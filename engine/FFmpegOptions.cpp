// Applying the option table of a job (OptionTable.cpp): SetOption, the option text block, and the handlers
// of the rows that need more than a field assignment.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <variant>

#include "engine/FFmpeg.h"
#include "engine/FrameSizeLimit.h"
#include "engine/OptionTable.h"
#include "engine/OptionText.h"
#include "engine/OptionTextLines.h"
#include "media/AppFolders.h"
#include "media/FFLog.h"

namespace zephrion {
namespace {

// Gives microseconds: the duration "1.5" becomes 1500000. A text the library cannot parse ends in
// an exception naming the option, so callers use the result unchecked.
int64_t ParseTime(const std::string& name, const std::string& value, bool duration) {
  int64_t result = 0;
  if (av::av_parse_time(&result, value.c_str(), duration ? 1 : 0) < 0)
    RaiseFmt("Invalid %s specification for %s: %s", duration ? "duration" : "date", name.c_str(), value.c_str());
  return result;
}

// strtol over the text, then past exactly one separator character when there is one.
long ReadNumber(const char*& cursor, bool skipSeparator) {
  // Text with no number at the cursor reads as 0 and leaves the cursor where it was.
  char* end = nullptr;
  const long number = std::strtol(cursor, &end, 10);
  cursor = end;
  // The test for the terminator keeps the cursor inside the text, so a read after the end yields 0
  // again.
  if (skipSeparator && *cursor != '\0') ++cursor;
  return number;
}

// Two such numbers with one separator character between them.
void ReadNumberPair(const char*& cursor, int& first, int& second) {
  // The character after the second number stays unread; SetMap looks at it to learn whether
  // another pair follows.
  first = static_cast<int>(ReadNumber(cursor, true));
  second = static_cast<int>(ReadNumber(cursor, false));
}

// Refuses one more entry of a table of maps that is full (holds limit entries).
void RaiseWhenFull(size_t used, int limit, const char* tableName) {
  // Called before an entry is parsed or added, so a table stops at exactly limit entries.
  if (static_cast<int>(used) >= limit) RaiseFmt("Too many %s (at most %d)", tableName, limit);
}

}  // namespace

// Lines are applied in text order, so a later line for the same field replaces an earlier one. An
// exception from one line ends the loop with the lines before it already in effect.
void TCustomFFmpeg::ApplyOptionText(const std::string& text, bool includeStreamOptions) {
  for (const TOptionLine& line : OptionTextLines(text)) {
    const TOptionRow* row = FindOptionRow(line.Name);
    // A name without a row counts as applied, because SetOption passes such names on to the
    // library options.
    const TOptionTextUse use = row == nullptr ? TOptionTextUse::Applied : row->TextUse;
    if (use == TOptionTextUse::Skipped) continue;
    if (use == TOptionTextUse::StreamOption && !includeStreamOptions) continue;
    SetOption(line.Name, line.Value);
  }
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
  const TOptionRow* row = FindOptionRow(name);
  if (row == nullptr) {
    SetLibraryOption(name, value);
    return;
  }
  TOptionState& s = State;
  // The type held in the row's target picks the lambda, so a new target type needs a lambda here
  // before this compiles. A flag is switched on by any text except "0", even an empty one; with
  // ValueIgnored "0" switches it on too.
  std::visit(TOverloaded{
                 [&](const TFlagTarget& flag) { flag.Field.In(s) = flag.ValueIgnored || value != "0"; },
                 [&](const TIntTarget& number) {
                   const int parsed = ToInt(name, value);
                   // A PositiveOnly row drops zero and negative numbers without an error and keeps
                   // the field's earlier value.
                   if (!number.PositiveOnly || parsed > 0) s.*number.Field = parsed;
                 },
                 [&](const TInt64Target& number) {
                   // Duration rows hold microseconds, the other rows the plain integer.
                   s.*number.Field = number.Duration ? ParseTime(name, value, true) : ToInt64(name, value);
                 },
                 [&](const TFloatTarget& number) { s.*number.Field = static_cast<float>(ToFloat(name, value)); },
                 [&](const TFrameLimitTarget& limit) { s.MaxFrames[limit.Slot] = ToInt(name, value); },
                 [&](const TTextTarget& text) { text.Field.In(s) = value; },
                 [&](const TStreamKindTarget& perKind) { (this->*perKind.Handler)(perKind.Kind, value); },
                 [&](const THandlerTarget& handled) { (this->*handled.Handler)(name, value); },
             },
             row->Target);
}

// Leaves the state as it is and does not throw, so an option text holding such a line carries on
// with the next one.
void TCustomFFmpeg::LogIgnoredOption(const std::string& name, const std::string&) {
  GetLogger().Log(this, llInfo, "Do nothing: option - " + name);
}

void TCustomFFmpeg::SetLogLevel(const std::string&, const std::string& value) {
  try {
    GetLogger().SetLogLevelByName(value);
  } catch (const std::invalid_argument& error) {
    // The logger's standard exceptions are turned into FFmpegException, so a caller of SetOption
    // sees a bad level like other option errors.
    throw FFmpegException(error.what());
  } catch (const std::out_of_range&) {
    throw FFmpegException("'" + value + "' is out of range for a log level");
  }
}

// The name lasts for one input: OpenInputFile clears it once the format is found. An empty value
// keeps the name already set.
void TCustomFFmpeg::SetFormatName(const std::string&, const std::string& value) {
  if (value == "pgmyuv") {
    State.FormatName = "image2";
    // The image2 demuxer alone would not know the picture coding; OpenProbedInput reads this flag
    // and forces the PGMYUV decoder id.
    State.PgmyuvCompat = true;
    GetLogger().Log(this, llInfo, "pgmyuv format is deprecated, use image2");
  } else if (!value.empty()) {
    State.FormatName = value;
  }
}

void TCustomFFmpeg::SetRecordingTimeOption(const std::string& name, const std::string& value) {
  SetRecordingTime(ParseTime(name, value, true));
}

void TCustomFFmpeg::SetRecTimestamp(const std::string& name, const std::string& value) {
  // A date is parsed to microseconds since the epoch and kept as whole seconds, rounded to the
  // nearest: 1500000 becomes 2.
  State.RecTimestamp = std::llround(static_cast<double>(ParseTime(name, value, false)) / 1000000.0);
}

void TCustomFFmpeg::WarnTimeLimit(const std::string&, const std::string&) {
  GetLogger().Log(this, llWarning, "Warning: -timelimit not implemented on Windows");
}

void TCustomFFmpeg::RefuseUnfinishedOption(const std::string& name, const std::string&) {
  throw FFmpegException("TODO: option - " + name);
}

void TCustomFFmpeg::SetFrameRate(const std::string&, const std::string& value) {
  // The library also takes fractions and named rates; "ntsc" gives 30000/1001.
  if (av::av_parse_video_rate(&State.FrameRate, value.c_str()) < 0) throw FFmpegException("Incorrect frame rate");
}

void TCustomFFmpeg::SetFrameSize(const std::string&, const std::string& value) {
  // The size is parsed into locals, so a bad or refused one leaves the earlier frame size in
  // place.
  int width = 0;
  int height = 0;
  if (av::av_parse_video_size(&width, &height, value.c_str()) < 0) throw FFmpegException("Incorrect frame size");
  // An empty refusal means the size is within the bounds. "20000x100" is refused for its width
  // although its area is small.
  if (const std::string refusal = FrameSizeRefusal(width, height); !refusal.empty()) throw FFmpegException(refusal);
  State.FrameWidth = width;
  State.FrameHeight = height;
}

void TCustomFFmpeg::SetPixelFormat(const std::string&, const std::string& value) {
  // "list" prints the known formats and leaves the chosen one unchanged.
  if (value == "list") {
    LogFormatList(true);
  } else {
    State.FramePixelFormat = av::av_get_pix_fmt(value.c_str());
    if (State.FramePixelFormat == AV_PIX_FMT_NONE) RaiseFmt("Unknown pixel format requested: %s", value.c_str());
  }
}

void TCustomFFmpeg::RefusePadding(const std::string&, const std::string&) {
  throw FFmpegException("Please use vfilters=pad");
}

void TCustomFFmpeg::SetVideoQScale(const std::string& name, const std::string& value) {
  const double quality = ToFloat(name, value);
  // The range is tested in negated form so that NaN, which fails both comparisons, is refused as
  // well.
  if (!(quality > 0 && quality <= 255)) throw FFmpegException("qscale must be > 0.0 and <= 255");
  State.VideoQScale = static_cast<float>(quality);
}

void TCustomFFmpeg::SetPassNumber(const std::string& name, const std::string& value) {
  const int pass = ToInt(name, value);
  if (pass != 1 && pass != 2) throw FFmpegException("pass number can be only 1 or 2");
  State.PassNumber = pass;
}

void TCustomFFmpeg::SetSampleFormat(const std::string&, const std::string& value) {
  if (value == "list")
    LogFormatList(false);
  else
    State.AudioSampleFormat = av::av_get_sample_fmt(value.c_str());
}

// The text goes to the library options first and is then read back as a number, so the check below
// sees the rate as the library stored it.
void TCustomFFmpeg::SetBitRate(const std::string& name, const std::string& value) {
  if (!SetLibraryOption(name, value)) return;
  // "ab" is the audio bit rate; other names that reach this handler are checked on the video
  // context.
  const AVMediaType kind = name == "ab" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
  int64_t bitRate = 0;
  av::av_opt_get_int(LibraryOptionContexts().Codec(kind), "b", 0, &bitRate);
  // A rate such as 128 suggests that kbits/s were meant. The value is kept; this is a warning and
  // not a refusal.
  if (bitRate < 1000)
    GetLogger().Log(this, llWarning,
                    "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

// Takes "width:height" or a plain decimal number: "16:9" gives about 1.778, as does "1.778". An
// empty value changes nothing.
void TCustomFFmpeg::SetAspect(const std::string&, const std::string& value) {
  if (value.empty()) return;
  double ratio = 0;
  const auto colon = value.find(':');
  if (colon != std::string::npos) {
    const int width = std::atoi(value.substr(0, colon).c_str());
    const int height = std::atoi(value.substr(colon + 1).c_str());
    // A zero or negative height leaves the ratio at 0, which avoids the division and leads to the
    // refusal below.
    if (height > 0) ratio = static_cast<double>(width) / height;
  } else {
    ratio = std::strtod(value.c_str(), nullptr);
  }
  // Text without a number also arrives here as 0, since atoi and strtod return 0 for it.
  if (ratio == 0) throw FFmpegException("Incorrect aspect ratio specification.");
  State.FrameAspectRatio = static_cast<float>(ratio);
}

// Needs the frame size to be known, because each crop is checked against it and then taken off it.
// With a height of 576, croptop 16 leaves 560, and a following cropbottom must be below 560. Zero
// and negative amounts are ignored.
void TCustomFFmpeg::SetCrop(const std::string& name, const std::string& value) {
  const int amount = ToInt(name, value);
  if (amount <= 0) return;
  const bool vertical = name == "croptop" || name == "cropbottom";
  // An amount equal to the height is refused too, so at least one line of the picture remains.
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

// "copy" sets the stream copy flag and leaves the name empty. Another name is stored unchecked
// here; for an input, OpenInputFile looks it up and clears it afterwards, so it has to be given
// before each input it is meant for.
void TCustomFFmpeg::SetCodecName(AVMediaType kind, const std::string& value) {
  if (value.empty()) return;
  TStreamKindOptions& options = State.PerKind[kind];
  options.CodecName.clear();
  if (value == "copy")
    options.StreamCopy = true;
  else
    options.CodecName = value;
}

void TCustomFFmpeg::SetTag(AVMediaType kind, const std::string& value) {
  if (value.empty()) return;
  if (value.size() != 4) RaiseFmt("%s tag parameter must be 4 chars", StreamKindName(kind));
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended and spilling
  // into the other bytes of the tag.
  const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(value[i])); };
  // The first character becomes the lowest byte: "DIVX" gives 0x58564944.
  const uint32_t tag = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  State.PerKind[kind].CodecTag = tag;
}

void TCustomFFmpeg::SetBitstreamFilter(AVMediaType kind, const std::string& value) {
  if (value.empty() || value[0] == '=') return;
  const auto equals = value.find('=');
  // The look-up uses the name in front of the first '=', or the whole value when there is none.
  const std::string filterName = equals == std::string::npos ? value : value.substr(0, equals);
  const AVBitStreamFilter* filter = av::av_bsf_get_by_name(filterName.c_str());
  AVBSFContext* context = nullptr;
  // The allocation is tried only for a filter that was found; both failures end in the same
  // message.
  if (filter == nullptr || av::av_bsf_alloc(filter, &context) < 0)
    RaiseFmt("Unknown bitstream filter %s", TrimText(value).c_str());
  // Filters of one kind are appended, so the order of the options is the order of the chain.
  State.PerKind[kind].BsfChain.emplace_back(context);
}

// Reads 64 coefficients separated by commas. The option name picks the matrix, and emplace marks
// it as given and discards an earlier one.
void TCustomFFmpeg::SetMatrix(const std::string& name, const std::string& value) {
  std::optional<TQuantMatrix>& matrix = name == "intra_matrix" ? State.IntraMatrix : State.InterMatrix;
  matrix.emplace();
  matrix->fill(0);
  const char* cursor = value.c_str();
  for (int i = 0; i < 64; ++i) {
    (*matrix)[i] = static_cast<uint16_t>(std::strtol(cursor, nullptr, 10));
    // The last coefficient needs no comma, and text after it is not looked at.
    if (i == 63) break;
    const char* comma = std::strchr(cursor, ',');
    // The reported position counts from 0: "1,2,3" fails at coeff 2, the first one with no comma
    // after it.
    if (comma == nullptr) RaiseFmt("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i);
    cursor = comma + 1;
  }
}

void TCustomFFmpeg::SetStreamId(const std::string& name, const std::string& value) {
  const auto colon = value.find(':');
  const std::string indexText = colon == std::string::npos ? value : value.substr(0, colon);
  const std::string idText = colon == std::string::npos ? std::string() : value.substr(colon + 1);
  // Without a colon the id text is empty, so this one test covers a missing colon, index or id.
  // "0:33" passes and gives stream 0 the id 33.
  if (indexText.empty() || idText.empty())
    RaiseFmt("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", value.c_str(), name.c_str());
  const int index = ToInt(name, indexText);
  const int id = ToInt(name, idText);
  // Refused before the index is used as a key into the map.
  if (index < 0 || index >= MaxStreams) RaiseFmt("stream index over MAX_STREAMS(%d)", MaxStreams);
  State.StreamIdMap[index] = id;
}

// Takes "file:stream", optionally followed by a second pair naming the stream to synchronise with.
// "0:1" syncs stream 1 with itself, while "0:1,0:2" syncs it with stream 2. The separators may be
// any single characters.
void TCustomFFmpeg::SetMap(const std::string&, const std::string& value) {
  RaiseWhenFull(State.StreamMaps.size(), MaxStreamMaps, "stream maps");
  const char* cursor = value.c_str();
  TStreamMap map;
  ReadNumberPair(cursor, map.FileIndex, map.StreamIndex);
  if (*cursor != '\0') {
    // Steps over the separator that ReadNumberPair left unread after the first pair.
    ++cursor;
    ReadNumberPair(cursor, map.SyncFileIndex, map.SyncStreamIndex);
  } else {
    map.SyncFileIndex = map.FileIndex;
    map.SyncStreamIndex = map.StreamIndex;
  }
  State.StreamMaps.push_back(map);
}

void TCustomFFmpeg::SetMetaDataMap(const std::string&, const std::string& value) {
  RaiseWhenFull(State.MetaDataMaps.size(), MaxMetaDataMaps, "metadata maps");
  const char* cursor = value.c_str();
  TMetaDataMap map;
  // The output comes first: "0:1" maps to output 0 from input 1.
  ReadNumberPair(cursor, map.OutputFile, map.InputFile);
  State.MetaDataMaps.push_back(map);
}

// The value is "stream:scale"; "1:0.5" scales stream 1 by 0.5.
void TCustomFFmpeg::SetInputTsScale(const std::string&, const std::string& value) {
  const char* cursor = value.c_str();
  const long stream = ReadNumber(cursor, true);
  const double scale = std::strtod(cursor, nullptr);
  if (stream < 0 || stream >= MaxStreams) RaiseFmt("stream index over MAX_STREAMS(%d)", MaxStreams);
  if (InputFileCount() >= MaxFiles) RaiseFmt("Too many input files (at most %d)", MaxFiles);
  // The current file count is the index the next opened input will get, so this option must come
  // before the input it belongs to.
  State.InputTsScale[InputFileCount()][stream] = scale;
}

void TCustomFFmpeg::SetMetadataOption(const std::string&, const std::string& value) {
  const auto equals = value.find('=');
  if (equals == std::string::npos) throw FFmpegException("Missing =");
  // Only the first '=' splits, so "title=a=b" gives the key "title" and the value "a=b".
  AddMetadata(value.substr(0, equals), value.substr(equals + 1));
}

// The module path and its arguments: words separated by "|" when the value has one, else by spaces
// (successive separators count as one), at most 254 of them.
void TCustomFFmpeg::SetVideoHook(const std::string&, const std::string& value) {
  // Choosing "|" lets arguments contain spaces: "mod.so|a b|c" gives the three words "mod.so", "a
  // b" and "c".
  const char* separators = value.find('|') != std::string::npos ? "|" : " ";
  std::vector<std::string> words;
  for (size_t start = value.find_first_not_of(separators); start != std::string::npos && words.size() < 254;
       start = value.find_first_not_of(separators, start)) {
    const size_t end = value.find_first_of(separators, start);
    // For the last word end is npos; the count is then huge and substr stops at the end of the
    // value. The next search, starting from npos, finds nothing and ends the loop.
    words.push_back(value.substr(start, end - start));
    start = end;
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so that vector must stay unchanged until
  // FrameHookAdd has returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The closing null pointer is not part of the count. A value without words gives a count of 0,
  // which FrameHookAdd refuses.
  if (FrameHookAdd(FrameHooks, static_cast<int>(words.size()), argv.data()) != 0)
    throw FFmpegException("Failed to add video hook function: " + value);
  State.UsingVideoHook = true;
}

void TCustomFFmpeg::SetVStats(const std::string&, const std::string&) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H%M%S", &local);
  // The local time becomes part of the name when the option is set: 14:05:09 gives
  // "vstats_140509.log".
  State.VStatsFileName = FormatText("%svstats_%s.log", ExecutableDir().c_str(), clock);
}

// Splits an optional norm off the target type: "pal-dvd" gives the norm "pal" and the type "dvd",
// plain "dvd" the norm "auto".
void TCustomFFmpeg::ApplyTargetOption(const std::string&, const std::string& value) {
  std::string type = TrimText(value);
  std::string norm = "auto";
  for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
    if (StartsWith(type, prefix)) {
      // The length less one drops the dash from the norm; the type below is cut after the dash.
      norm = std::string(prefix, std::strlen(prefix) - 1);
      type = type.substr(std::strlen(prefix));
      break;
    }
  }
  ApplyTarget(type, norm, "ntsc");
}

void TCustomFFmpeg::NewStreamOption(AVMediaType kind, const std::string&) {
  // The stream joins the last output in the list, so the option has to follow the output file it
  // is meant for.
  if (OutputFiles.empty()) throw FFmpegException("At least one output file must be specified");
  NewOutputStream(*OutputFiles.back(), kind);
}

void TCustomFFmpeg::LogFormatList(bool pixelFormats) {
  char line[128];
  const int count = pixelFormats ? static_cast<int>(AV_PIX_FMT_NB) : static_cast<int>(AV_SAMPLE_FMT_NB);
  // For the number -1 the library writes the column titles, which makes the first logged line the
  // heading.
  for (int i = -1; i < count; ++i) {
    if (pixelFormats) {
      // Numbers without a descriptor are not pixel formats and are passed over.
      if (i >= 0 && av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(i)) == nullptr) continue;
      av::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(i));
    } else {
      av::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(i));
    }
    GetLogger().Log(this, llInfo, TrimText(line));
  }
}

}  // namespace zephrion
