// zephrion-cli profiles [--check] [--app-dir DIR]: lists the profile catalogue, or validates the whole tree
// against the media libraries.
#include <cstdio>
#include <string>

#include "app/cli/CliSupport.h"
#include "media/AppFolders.h"
#include "model/CatalogCheck.h"
#include "model/PfDataAdapter.h"

namespace zephrion::cli {
namespace {

template <typename Choices>
std::string DefaultChoice(const Choices& choices, const std::string& name) {
  for (const auto& choice : choices)
    if (choice->Name == name) return choice->Name + " (" + choice->Codec + ")";
  return "-";
}

int ListProfiles(const std::string& appDir) {
  TPfDataAdapter adapter(appDir);
  if (!adapter.LoadError().empty()) {
    std::fprintf(stderr, "%s\n", adapter.LoadError().c_str());
    return 1;
  }
  for (const auto& entry : adapter.General().Catalogs()) {
    std::printf("%s\t%s\n", entry->Name.c_str(), entry->ViewName.c_str());
    for (const auto& profile : entry->Profiles)
      std::printf("  %s\t%s\t%s\t%s\t%s\n", profile->UniqueId.c_str(), profile->FullName.c_str(),
                  profile->DefaultExt.c_str(), DefaultChoice(profile->VideoChoices, profile->DefaultVideo).c_str(),
                  DefaultChoice(profile->AudioChoices, profile->DefaultAudio).c_str());
  }
  return 0;
}

int CheckProfiles(const std::string& appDir) {
  TCliLog log(llError);
  if (!LoadLibrariesForCli(kAllLibraries)) return 1;
  const std::vector<TCatalogProblem> problems = CheckCatalog(appDir);
  for (const TCatalogProblem& problem : problems) std::printf("%s: %s\n", problem.File.c_str(), problem.Text.c_str());
  if (!problems.empty()) {
    std::fprintf(stderr, "%zu problem(s) in the catalogue below %sProfile/\n", problems.size(), appDir.c_str());
    return 1;
  }
  std::printf("catalogue below %sProfile/ is valid\n", appDir.c_str());
  return 0;
}

int RunProfiles(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  const bool check = TakeFlag(args, "--check");
  std::string appDir = TakeOption(args, "--app-dir").value_or(AppDir());
  if (!args.empty()) throw std::invalid_argument("unknown argument: " + args.front());
  if (appDir.back() != '/') appDir += '/';
  return check ? CheckProfiles(appDir) : ListProfiles(appDir);
}

const TCliVerbRegistrar kRegistrar{{"profiles", "profiles [--check] [--app-dir DIR]", RunProfiles}};

}  // namespace
}  // namespace zephrion::cli
