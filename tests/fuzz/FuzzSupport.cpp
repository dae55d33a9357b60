/*
 * Function-local statics hold the process's scratch folder, its prefix and the small clip's path,
 * so each is made by the first call that needs it and lives until exit. Writing and emptying both
 * work from that prefix. The clip is spared by name when the folder is emptied, because its path
 * stays cached and it would not be written a second time. StartFuzzing has to run before the clip
 * is asked for, since writing it calls into the loaded libraries.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "media/FFLoad.h"
#include "media/FFLog.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/ClipWriter.h"
#include "tests/support/ScratchFolder.h"

namespace zephrion::fuzz {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSmallClipName = "small-clip.avi";

test::TScratchFolder& Scratch() {
  static test::TScratchFolder folder;
  return folder;
}

}  // namespace

void StartFuzzing() {
  GetLogger().SetLogLevel(llQuiet);
  if (!LoadLibs(kEngineLibraries)) {
    std::fprintf(stderr, "%s\n", GetLastLoadError().c_str());
    std::abort();
  }
}

const std::string& ScratchPrefix() {
  static const std::string prefix = Scratch().Prefix();
  return prefix;
}

void EmptyScratchFolder() {
  std::error_code ignored;
  // A folder that cannot be opened gives an empty loop, and an entry that cannot be removed stays
  // where it is.
  for (const fs::directory_entry& entry : fs::directory_iterator(ScratchPrefix(), ignored))
    if (entry.path().filename() != kSmallClipName) fs::remove_all(entry.path(), ignored);
}

std::string WriteScratchFile(const std::string& relative, std::string_view bytes) {
  const fs::path file = fs::path(ScratchPrefix()) / relative;
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before its
  // name is returned.
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

const std::string& SmallClipPath() {
  static const std::string path = [] {
    test::TClipSpec spec;
    spec.FileName = kSmallClipName;
    spec.VideoCodec = "mpeg4";
    spec.AudioCodec = "mp2";
    spec.Width = 64;
    spec.Height = 48;
    spec.Seconds = 0.4;
    const std::string name = ScratchPrefix() + kSmallClipName;
    test::WriteClip(spec, av::av_guess_format("avi", nullptr, nullptr), name);
    return name;
  }();
  return path;
}

void QuietLog() {
  if (GetLogger().LogLevel() != llQuiet) GetLogger().SetLogLevel(llQuiet);
}

std::span<const TFuzzTarget> FuzzTargets() {
  static constexpr TFuzzTarget kTargets[] = {
      {"decoder", FuzzDecoder}, {"media-report", FuzzMediaReport}, {"catalog", FuzzCatalog},
      {"options", FuzzOptions}, {"engine-run", FuzzEngineRun},
  };
  return kTargets;
}

}  // namespace zephrion::fuzz
