// Catalogue files as a user may edit them: loaded, and every profile with each of its choices applied to
// a probed item, turned into option records and handed to an encoder task (its files opened, not run).
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "batch/BatchItem.h"
#include "batch/ItemJob.h"
#include "batch/ItemSettings.h"
#include "encoder/FFEncoder.h"
#include "model/PfDataService.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

namespace zephrion::fuzz {
namespace {

constexpr std::array<const char*, 4> kCatalogFiles = {"general.xml", "profiles/p.xml", "codecs/video/v.xml",
                                                      "codecs/audio/a.xml"};
// Each input opens at most this many tasks: a catalogue of many profiles says no more than a few.
constexpr int kMostTasks = 8;

// The item's profile and choices applied (as a user picks them one after another in the window), its task
// added and its output opened.
void OpenTask(TFFEncoder& encoder, TBatchItem& item, TProfile* profile, const TItemOverrides& overrides,
              const std::string& outDir) {
  ApplyProfileToItem(item, profile);
  TItemJob job;
  try {
    if (!CheckOverrides(*profile, overrides).empty()) return;
    ApplyOverrides(item, overrides);
    UpdateEstimate(item);
    job = BuildItemJob(item, outDir, false);
  } catch (const std::invalid_argument&) {
    return;  // a text for the user
  }
  const int task = encoder.AddTask(SmallClipPath(), &job.Input);
  if (task < 0) return;
  if (!encoder.SetOutputFile(task, job.Output.FileName, &job.Output)) encoder.RemoveTask(task);
}

}  // namespace

std::span<const char* const> CatalogFileNames() { return kCatalogFiles; }

void FuzzCatalog(const uint8_t* data, size_t size) {
  EmptyScratchFolder();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string folder = "catalog/Profile/";
  size_t start = 0;
  for (size_t part = 0; part < kCatalogFiles.size() && start <= bytes.size(); ++part) {
    const bool last = part + 1 == kCatalogFiles.size();
    const size_t end = last ? bytes.size() : std::min(bytes.find('\0', start), bytes.size());
    WriteScratchFile(folder + kCatalogFiles[part], bytes.substr(start, end - start));
    start = end + 1;
  }
  TPfDataService service(ScratchPrefix() + "catalog/");
  if (!service.Load("Profile/", "general.xml")) return;

  const std::string outDir = ScratchPrefix() + "out/";
  std::filesystem::create_directories(outDir);
  TProbeResult probed = ProbeFile(SmallClipPath(), TProbeOptions{false, false});
  if (!probed.Item) throw std::runtime_error("the small clip does not probe: " + probed.Message());
  TFFEncoder encoder;
  int tasks = 0;
  for (const auto& category : service.General().Catalogs()) {
    for (const auto& profile : category->Profiles) {
      // The defaults, then each choice of either kind with the extreme qualities.
      std::vector<TItemOverrides> variants(1);
      for (const auto& choice : profile->VideoChoices) {
        TItemOverrides& overrides = variants.emplace_back();
        overrides.VideoChoice = choice->Name;
        overrides.Quality = TQuality::High;
      }
      for (const auto& choice : profile->AudioChoices) {
        TItemOverrides& overrides = variants.emplace_back();
        overrides.AudioChoice = choice->Name;
        overrides.Quality = TQuality::Low;
      }
      for (const TItemOverrides& overrides : variants) {
        if (tasks++ == kMostTasks) return;
        OpenTask(encoder, *probed.Item, profile.get(), overrides, outDir);
      }
    }
  }
}

}  // namespace zephrion::fuzz
