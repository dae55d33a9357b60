// What the fuzz targets share: the scratch folder every file they write lies in, a small clip for the
// targets whose input is not media, and putting the log back to quiet after an input changed its level.
#pragma once

#include <string>
#include <string_view>

namespace zephrion::fuzz {

// The process's scratch folder with a trailing "/", made on first use and removed at exit.
const std::string& ScratchPrefix();

// Removes everything below the scratch folder except the small clip.
void EmptyScratchFolder();

// Writes Bytes as Relative below the scratch folder (making its folders); the full name.
std::string WriteScratchFile(const std::string& relative, std::string_view bytes);

// A 0.4 s AVI (MPEG-4 video 64x48 with MP2 sound) in the scratch folder, written on first use.
const std::string& SmallClipPath();

// Options and library options may raise the log level: every input starts quiet.
void QuietLog();

}  // namespace zephrion::fuzz
