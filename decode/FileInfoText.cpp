// The text report of TCustomDecoder: file lines, metadata blocks, programs and one line per stream.
#include "decode/FileInfoText.h"

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "decode/CustomDecoder.h"
#include "media/DisplayText.h"
#include "media/FormatText.h"
#include "media/LibraryLookups.h"

namespace zephrion {
namespace {

struct TKeyName {
  const char* Key;
  const char* Shown;
};

// ID3v2 frame names (2.3/2.4 and the three-letter 2.2 forms) as readers know them.
constexpr TKeyName kKeyNames[] = {
    {"TALB", "album"},     {"TAL", "album"},     {"TCOM", "composer"}, {"TCON", "genre"},     {"TCO", "genre"},
    {"TCOP", "copyright"}, {"TDRL", "date"},     {"TENC", "encoder"},  {"TEN", "encoder"},    {"TIT2", "title"},
    {"TT2", "title"},      {"TLAN", "language"}, {"TPE1", "artist"},   {"TP1", "artist"},     {"TPOS", "disc"},
    {"TPUB", "publisher"}, {"TRCK", "track"},    {"TRK", "track"},     {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
    {"TSOT", "titlesort"}, {"TYER", "year"},
};

// Matches the whole key and its case; av_dict_get ignores case by default.
const AVDictionaryEntry* ExactEntry(const AVDictionary* dictionary, const char* key) {
  return av::av_dict_get(dictionary, key, nullptr, AV_DICT_MATCH_CASE);
}

// Nothing for no tags, or for a lone "language" tag (the stream line shows it already).
void AppendMetadata(std::vector<std::string>& lines, const char* indent, const AVDictionary* metadata) {
  const int count = av::av_dict_count(metadata);
  if (count == 0 || (count == 1 && ExactEntry(metadata, "language") != nullptr)) return;
  lines.push_back(FormatText("%sMetadata:", indent));
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one back
  // gives the next.
  for (const AVDictionaryEntry* tag = nullptr;
       (tag = av::av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
    if (std::strcmp(tag->key, "language") == 0) continue;
    lines.push_back(FormatText("%s  %-16s: %s", indent, MetadataDisplayKey(tag->key), tag->value));
  }
}

std::string DurationText(int64_t microseconds) {
  return microseconds == AV_NOPTS_VALUE || microseconds < 0 ? "N/A" : FormatMediaTime(microseconds);
}

// Seconds with six decimals; a negative time carries one leading sign ("-0.007000").
std::string SecondsText(int64_t microseconds) {
  // The sign is taken off first: dividing -7000 by 1000000 gives 0, which would lose it.
  const bool negative = microseconds < 0;
  // Magnitude as unsigned so that the most negative time still formats.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
  return FormatText("%s%" PRIu64 ".%.6" PRIu64, negative ? "-" : "", magnitude / AV_TIME_BASE,
                    magnitude % AV_TIME_BASE);
}

// Position after the parenthesised group that starts at Open ("(tv, progressive)"), or Open when there is none.
size_t SkipGroup(const std::string& text, size_t open) {
  // Nesting is counted, so "(a (b) c), x" gives 9, the place of the comma, and not the end of the
  // inner group.
  if (open >= text.size() || text[open] != '(') return open;
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i + 1;
  }
  return text.size();
}

// The library's description in the report's layout: "Kind: codec, pixel format, size, ..." with the codec's
// profile, decoder name and tag and the pixel format's colour details left out, so that the codec name
// runs up to the first comma and the frame size is the third item.
std::string ReportLayout(const std::string& text, const char* pixelFormatName) {
  // With pixel format yuv420p, "Video: h264 (High) (avc1), yuv420p(tv, bt709), 1920x1080" keeps
  // "Video: h264", drops both groups, adds ", yuv420p", drops its group and ends as "Video: h264,
  // yuv420p, 1920x1080". A text without ": " or with nothing after the codec name comes back
  // unchanged.
  const size_t kind = text.find(": ");
  if (kind == std::string::npos) return text;
  size_t end = text.find_first_of(" ,", kind + 2);
  if (end == std::string::npos) return text;
  std::string layout = text.substr(0, end);
  while (text.compare(end, 2, " (") == 0) end = SkipGroup(text, end + 1);
  if (pixelFormatName != nullptr && text.compare(end, 2, ", ") == 0) {
    const size_t name = end + 2;
    const size_t length = std::strlen(pixelFormatName);
    // The bracket must follow at once: yuv420p would otherwise also match the start of
    // yuv420p10le. Without a group the rest of the text is taken over as it stands.
    if (text.compare(name, length, pixelFormatName) == 0 && name + length < text.size() && text[name + length] == '(') {
      layout += text.substr(end, 2 + length);
      end = SkipGroup(text, name + length);
    }
  }
  return layout + text.substr(end);
}

// The codec library's own description, made on a decoding context built from the stream's parameters.
std::string CodecDescription(const AVStream& stream) {
  const AVCodecParameters& parameters = *stream.codecpar;
  const AVCodec* decoder = av::avcodec_find_decoder(parameters.codec_id);
  // A null decoder still gives a general context, so a stream without a decoder is described too.
  // The codec is not opened; the parameters are enough.
  TCodecContextPtr codec(av::avcodec_alloc_context3(decoder));
  if (codec == nullptr || av::avcodec_parameters_to_context(codec.get(), &parameters) < 0) return {};
  char text[256];
  av::avcodec_string(text, sizeof text, codec.get(), 0);
  // For audio the same field holds a sample format, so a pixel format name is looked up for video
  // alone.
  const char* pixelFormatName = parameters.codec_type == AVMEDIA_TYPE_VIDEO
                                    ? av::av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters.format))
                                    : nullptr;
  return ReportLayout(text, pixelFormatName);
}

// Guards the divisions in StreamLine, which also takes reciprocals: neither part may be 0.
bool IsSet(AVRational rate) { return rate.num != 0 && rate.den != 0; }

std::string StreamLine(const AVFormatContext& context, int index) {
  const AVStream& stream = *context.streams[index];
  const AVCodecParameters& codec = *stream.codecpar;
  std::string line = FormatText("Stream #%d", index);
  if ((context.iformat->flags & AVFMT_SHOW_IDS) != 0) line += FormatText("[0x%x]", stream.id);
  if (const AVDictionaryEntry* language = ExactEntry(stream.metadata, "language");
      language != nullptr && language->value[0] != '\0')
    line += FormatText("(%s)", language->value);

  int divisor = static_cast<int>(av::av_gcd(stream.time_base.num, stream.time_base.den));
  // A time base with both parts 0 gives a divisor of 0, which must not reach the division; 2/50
  // has divisor 2 and prints as 1/25.
  if (divisor == 0) divisor = 1;
  line += FormatText(", %d/%d", stream.time_base.num / divisor, stream.time_base.den / divisor);
  line += ": " + CodecDescription(stream);

  const AVRational sar = stream.sample_aspect_ratio;
  // Compares the two ratios by cross-multiplying, in 64 bits against overflow, so 2:2 equals 1:1.
  // The container's ratio is added just when it is set and differs from the codec's, which the
  // description already carries.
  if (sar.num != 0 && static_cast<int64_t>(sar.num) * codec.sample_aspect_ratio.den !=
                          static_cast<int64_t>(codec.sample_aspect_ratio.num) * sar.den) {
    int darNum = 0;
    int darDen = 0;
    // The display ratio is the frame size times the pixel ratio: 720x576 with 16:15 gives
    // 11520:8640, reduced to 4:3.
    av::av_reduce(&darNum, &darDen, static_cast<int64_t>(codec.width) * sar.num,
                  static_cast<int64_t>(codec.height) * sar.den, 1024 * 1024);
    line += FormatText(", PAR %d:%d DAR %d:%d", sar.num, sar.den, darNum, darDen);
  }

  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
    if (IsSet(stream.avg_frame_rate)) line += RateText(av_q2d(stream.avg_frame_rate), "fps");
    if (IsSet(stream.r_frame_rate)) line += RateText(av_q2d(stream.r_frame_rate), "tbr");
    // The time base is seconds per tick, so its reciprocal is ticks per second: 1/90000 prints as
    // 90k.
    if (IsSet(stream.time_base)) line += RateText(1 / av_q2d(stream.time_base), "tbn");
    const AVRational codecTimeBase = av::av_stream_get_codec_timebase(&stream);
    if (IsSet(codecTimeBase)) line += RateText(1 / av_q2d(codecTimeBase), "tbc");
  }

  if (stream.start_time != AV_NOPTS_VALUE) {
    const int64_t start = av::av_rescale_q(stream.start_time, stream.time_base, AV_TIME_BASE_Q);
    // av_rescale_q returns the value of AV_NOPTS_VALUE when the result does not fit; such a start
    // is left out.
    if (start != AV_NOPTS_VALUE) line += ", StartTime: " + SecondsText(start);
  }
  const int64_t duration = stream.duration == AV_NOPTS_VALUE
                               ? AV_NOPTS_VALUE
                               : av::av_rescale_q(stream.duration, stream.time_base, AV_TIME_BASE_Q);
  line += ", Duration: " + DurationText(duration);
  return line;
}

void AppendStream(std::vector<std::string>& lines, const AVFormatContext& context, int index) {
  lines.push_back(StreamLine(context, index));
  AppendMetadata(lines, "  ", context.streams[index]->metadata);
}

}  // namespace

std::string RateText(double value, const char* label) {
  // Rounding to hundredths first picks the form: 29.97 keeps two decimals, 23.999 rounds to 2400
  // and prints as 24, 1200 stays 1200, and a multiple of 1000 such as 90000 prints as 90k.
  const long long hundredths = std::llround(value * 100);
  if (hundredths % 100 != 0) return FormatText(", %3.2f %s", value, label);
  if (hundredths % 100000 != 0) return FormatText(", %1.0f %s", value, label);
  return FormatText(", %1.0fk %s", value / 1000, label);
}

const char* MetadataDisplayKey(const char* key) {
  for (const TKeyName& name : kKeyNames)
    if (std::strcmp(name.Key, key) == 0) return name.Shown;
  // An unlisted key is returned as the caller's own pointer, so the result lives no longer than
  // the key.
  return key;
}

std::string TimeStampText(int64_t seconds) {
  tzset();
  // timezone is set by tzset and counts seconds west of UTC, without summer time: at UTC+1 it is
  // -3600, so 0 becomes 3600. The shifted value then goes through gmtime_r, which adds no offset
  // of its own, and prints as 1970-01-01 01:00:00.
  const time_t local = static_cast<time_t>(seconds - timezone);
  struct tm fields;
  if (gmtime_r(&local, &fields) == nullptr) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields) == 0) return {};
  return text;
}

// Builds the report as a list of lines, in the order file, container metadata, programs with their
// streams, then the streams that no program named. Without a file it logs a warning and returns an
// empty text.
std::string TCustomDecoder::GetFileInfoText() {
  if (FFormatContext == nullptr) {
    ReportError(llWarning, "file not loaded.");
    return {};
  }
  const AVFormatContext& context = *FFormatContext;
  std::vector<std::string> lines;
  lines.push_back("File Name: " + GetFileName());
  lines.push_back(FormatText("Format Name: %s", context.iformat->name));
  lines.push_back(FormatText("Format Long Name: %s", context.iformat->long_name ? context.iformat->long_name : ""));
  lines.push_back("File Size: " + FormatFileSize(FFileSize));
  // An estimated length says so after the time; nothing reads past the time on this line.
  lines.push_back("Duration: " + DurationText(context.duration) + (FDurationEstimated ? " (estimated)" : ""));
  if (context.start_time != AV_NOPTS_VALUE && context.start_time >= 0)
    lines.push_back("StartTime: " + SecondsText(context.start_time));
  lines.push_back(context.bit_rate >= 1 ? FormatText("Bit Rate: %" PRId64 " kb/s", context.bit_rate / 1000)
                                        : std::string("Bit Rate: N/A"));
  TFileStreamInfo info;
  GetFileStreamInfo(info);
  // 0 stands for no readable creation time.
  if (info.Timestamp > 0) {
    if (const std::string stamp = TimeStampText(info.Timestamp); !stamp.empty())
      lines.push_back("Time Stamp: " + stamp);
  }
  AppendMetadata(lines, "", context.metadata);

  // Marks streams shown under a program so that the last loop lists just the rest; a stream shared
  // by two programs is printed under both.
  std::vector<bool> printed(context.nb_streams, false);
  for (unsigned p = 0; p < context.nb_programs; ++p) {
    const AVProgram& program = *context.programs[p];
    // Transport streams name their services "service_provider" and "service_name" nowadays.
    const std::string provider =
        MetadataValue(program.metadata, "provider_name", MetadataValue(program.metadata, "service_provider", "N/A"));
    const std::string name =
        MetadataValue(program.metadata, "name", MetadataValue(program.metadata, "service_name", "N/A"));
    lines.push_back(FormatText("Program %d %s@%s", program.id, provider.c_str(), name.c_str()));
    AppendMetadata(lines, "  ", program.metadata);
    for (unsigned s = 0; s < program.nb_stream_indexes; ++s) {
      const unsigned index = program.stream_index[s];
      // An index the context does not have is passed over, as it would reach past the end of both
      // streams and printed.
      if (index >= context.nb_streams) continue;
      AppendStream(lines, context, static_cast<int>(index));
      printed[index] = true;
    }
  }
  for (unsigned i = 0; i < context.nb_streams; ++i)
    if (!printed[i]) AppendStream(lines, context, static_cast<int>(i));

  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace zephrion
