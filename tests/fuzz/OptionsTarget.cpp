// Options as the encoder component hands them over (an option text block) or as the command line's engine
// verb reads them (arguments in order), then an input and an output opened with them.
#include <cctype>
#include <string>
#include <vector>

#include "engine/FFmpeg.h"
#include "engine/OptionTextLines.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace zephrion::fuzz {
namespace {

// Options whose value names a file or a module the job reads or loads: the user's own choice, and no
// business of a fuzzer that must stay inside its folder.
bool ReachesOutside(const std::string& name, const std::string& value) {
  if (name == "vhook" || name == "fpre") return true;
  return (name == "vpre" || name == "apre" || name == "spre") && value.find('/') != std::string::npos;
}

// An output name in the scratch folder with the word's extension (letters and digits, at most 8).
std::string OutputName(const std::string& word, int index) {
  std::string extension;
  for (const char c : word.substr(word.rfind('.') == std::string::npos ? 0 : word.rfind('.') + 1))
    if (std::isalnum(static_cast<unsigned char>(c)) && extension.size() < 8) extension += c;
  return ScratchPrefix() + "out" + std::to_string(index) + "." + extension;
}

void ApplyText(TCustomFFmpeg& job, const std::string& text, uint8_t mode) {
  for (const TOptionLine& line : OptionTextLines(text))
    if (ReachesOutside(line.Name, line.Value)) return;
  job.ApplyOptionText(text, (mode & 2) != 0);
  if ((mode & 4) != 0 && !job.OpenInputFile(SmallClipPath())) return;
  job.OpenOutputFile(OutputName("nut", 0), (mode & 8) != 0);
}

void ApplyArguments(TCustomFFmpeg& job, const std::string& text) {
  std::vector<std::string> args;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  int outputs = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& argument = args[i];
    if (argument.size() > 1 && argument[0] == '-') {
      const std::string name = argument.substr(1);
      const bool takesValue = name == "i" || !OptionTakesNoValue(name);
      if (takesValue && i + 1 >= args.size()) return;
      const std::string value = takesValue ? args[++i] : std::string();
      if (ReachesOutside(name, value)) return;
      if (name != "i") {
        job.SetOption(name, value);
      } else if (!job.OpenInputFile(SmallClipPath())) {
        return;
      }
    } else if (job.OpenOutputFile(OutputName(argument, outputs++), false) < 0) {
      return;
    }
  }
}

}  // namespace

void FuzzOptions(const uint8_t* data, size_t size) {
  if (size < 1) return;
  EmptyScratchFolder();
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TCustomFFmpeg job;
  job.ResetOptions();
  try {
    if ((mode & 1) != 0)
      ApplyArguments(job, text);
    else
      ApplyText(job, text, mode);
  } catch (const FFmpegException&) {
    // The option's own message, as the job reports it.
  }
  job.ClearJob();
  QuietLog();
}

}  // namespace zephrion::fuzz
