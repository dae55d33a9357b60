#include "model/ItemProbe.h"

#include "model/CommaText.h"
#include "model/PFTools.h"

namespace zephrion {
namespace {

constexpr char kVideoMarker[] = ": Video: ";

}  // namespace

void ReadProbeResult(TMediaInfo& item, const std::string& filePath, const std::string& infoText, int64_t durationUs) {
  item.InfoText = infoText;
  item.FilePath = filePath;
  const size_t slash = filePath.rfind('/');
  item.FileName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
  if (durationUs != -1) item.LengthText = TPFTools::FormatDuration(durationUs).substr(0, 8);
  item.FormatName = TPFTools::Trim(TPFTools::ExtractBetween(infoText, "Format Name:", "\n"));
  item.FileSizeText = TPFTools::Trim(TPFTools::ExtractBetween(infoText, "File Size:", "\n"));
  // ExtractBetween reads from the start of the text when the marker is absent: audio-only files have no
  // picture size to take.
  if (infoText.find(kVideoMarker) == std::string::npos) return;
  const TStringList parts = SplitCommaText(TPFTools::ExtractBetween(infoText, kVideoMarker, "\n"));
  if (parts.size() >= 3) item.SourceSize = parts[2];
}

}  // namespace zephrion
