// Option presets: a named block of library option lines from the built-in table or from a file.
#include <sys/stat.h>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/FFmpeg.h"
#include "engine/OptionText.h"
#include "engine/PresetTable.h"

namespace zephrion {
namespace {

std::optional<std::string> ReadPresetFile(const std::string& fileName) {
  struct stat status {};
  // Directories and devices count as not found. An empty regular file does count as found and
  // yields a preset without lines.
  if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

void TCustomFFmpeg::ApplyPreset(const std::string& optionName, const std::string& value) {
  if (optionName.empty() || value.empty()) return;
  std::string presetName = value;
  std::optional<std::string> text;
  // "fpre" always means a file. Other options try the value as a full table name first, then with
  // the codec in front: vpre "hq" with codec libx264 becomes "libx264-hq".
  if (optionName != "fpre") {
    text = BuiltInPreset(value);
    if (!text) {
      const std::string& videoCodec = State.PerKind[AVMEDIA_TYPE_VIDEO].CodecName;
      const std::string& audioCodec = State.PerKind[AVMEDIA_TYPE_AUDIO].CodecName;
      const std::string& subtitleCodec = State.PerKind[AVMEDIA_TYPE_SUBTITLE].CodecName;
      // The tests run in this order: vpre without a video codec falls through to the audio and subtitle ones.
      if (optionName == "vpre" && !videoCodec.empty())
        presetName = videoCodec + "-" + value;
      else if (optionName == "apre" && !audioCodec.empty())
        presetName = audioCodec + "-" + value;
      else if (!subtitleCodec.empty())
        presetName = subtitleCodec + "-" + value;
      text = BuiltInPreset(presetName);
    }
  }
  if (!text) {
    // The file is looked up under the value as given, without the codec prefix, though later
    // messages name presetName, which may carry it.
    text = ReadPresetFile(value);
    if (!text) RaiseFmt("Preset \"%s\" not found", value.c_str());
  }

  std::istringstream lines(NormaliseLineBreaks(TrimText(*text), false));
  std::string line;
  while (std::getline(lines, line)) {
    line = TrimText(line);
    if (line.empty()) continue;
    // Only the first '=' splits, so "a=b=c" is option a with argument "b=c". A line without '='
    // gets an empty argument and is rejected below, after the lines before it have already been
    // applied.
    const auto equals = line.find('=');
    const std::string name = equals == std::string::npos ? line : line.substr(0, equals);
    const std::string argument = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    if (name.empty() || argument.empty()) RaiseFmt("%s: Invalid syntax: \"%s\"", presetName.c_str(), line.c_str());
    const std::string lowerName = LowerCase(name);
    // Codec choices go through SetOption under their lower-case name; other options reach the
    // library with their spelling unchanged.
    if (lowerName == "acodec" || lowerName == "vcodec" || lowerName == "scodec") {
      SetOption(lowerName, argument);
    } else if (!SetLibraryOption(name, argument)) {
      RaiseFmt("%s: Invalid option or argument: \"%s\", parsed as \"%s\" = \"%s\"", presetName.c_str(), line.c_str(),
               name.c_str(), argument.c_str());
    }
  }
}

}  // namespace zephrion
