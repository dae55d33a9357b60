// A file probed into a list item as the batch service probes every file the user adds.
#include <algorithm>
#include <array>
#include <string_view>

#include "batch/BatchItem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace zephrion::fuzz {
namespace {

// The extension takes part in the probe (a picture or a raw stream is known by it alone).
constexpr std::array<const char*, 16> kExtensions = {"avi", "mp4", "ts",  "wmv", "mov", "mkv", "mp3",  "wav",
                                                     "png", "jpg", "flv", "mpg", "ogg", "m4a", "webm", "srt"};

}  // namespace

std::span<const char* const> MediaReportExtensions() { return kExtensions; }

uint8_t MediaReportExtensionIndex(const std::string& extension) {
  const auto found = std::find(kExtensions.begin(), kExtensions.end(), extension);
  return found == kExtensions.end() ? 0 : static_cast<uint8_t>(found - kExtensions.begin());
}

void FuzzMediaReport(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const char* extension = kExtensions[(data[0] & 0x7F) % kExtensions.size()];
  const std::string path =
      WriteScratchFile(std::string("probe.") + extension, {reinterpret_cast<const char*>(data + 1), size - 1});
  TProbeOptions options;
  options.AnyDecodable = true;
  options.Thumbnail = (data[0] & 0x80) != 0;
  const TProbeResult result = ProbeFile(path, options);
  // The texts the front ends show.
  result.Message();
  for (const TBatchText& line : result.LogLines) BatchTextString(line);
  if (result.Item) result.Item->ThumbnailDisplaySize();
}

}  // namespace zephrion::fuzz
