// What a list item learns from probing its file: the values the file list reads out of the decoder's
// information text, passed in as plain values so every front end fills its items the same way.
#pragma once

#include <cstdint>
#include <string>

#include "model/MediaInfo.h"

namespace zephrion {

// Fills InfoText, FilePath, FileName, FormatName, FileSizeText, SourceSize (the third item of the
// ": Video: " line) and LengthText (the first 8 characters of the duration; untouched when it is -1).
void ReadProbeResult(TMediaInfo& item, const std::string& filePath, const std::string& infoText, int64_t durationUs);

}  // namespace zephrion
