// zephrion-cli profiles [--check] [--json] [--app-dir DIR]: lists the profile catalogue (as text, or as JSON
// for scripts), or validates the whole tree against the media libraries.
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

// A JSON string: quotes, backslashes and control characters escaped, UTF-8 kept as it is.
std::string JsonText(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

template <typename Choices>
std::string JsonChoices(const Choices& choices) {
  std::string json = "[";
  for (const auto& choice : choices)
    json += (json.size() > 1 ? ", " : "") + std::string("{\"name\": ") + JsonText(choice->Name) +
            ", \"codec\": " + JsonText(choice->Codec) + "}";
  return json + "]";
}

// [{"catalog", "title", "profiles": [{"id", "name", "extension", "video", "audio", "videoChoices",
// "audioChoices"}]}], one profile per line.
void PrintJson(const TPfDataAdapter& adapter) {
  std::printf("[");
  const char* catalogSeparator = "\n";
  for (const auto& entry : adapter.General().Catalogs()) {
    std::printf("%s  {\"catalog\": %s, \"title\": %s, \"profiles\": [", catalogSeparator, JsonText(entry->Name).c_str(),
                JsonText(entry->ViewName).c_str());
    const char* profileSeparator = "\n";
    for (const auto& profile : entry->Profiles) {
      std::printf(
          "%s    {\"id\": %s, \"name\": %s, \"extension\": %s, \"video\": %s, \"audio\": %s, \"videoChoices\": %s, "
          "\"audioChoices\": %s}",
          profileSeparator, JsonText(profile->UniqueId).c_str(), JsonText(profile->FullName).c_str(),
          JsonText(profile->DefaultExt).c_str(), JsonText(profile->DefaultVideo).c_str(),
          JsonText(profile->DefaultAudio).c_str(), JsonChoices(profile->VideoChoices).c_str(),
          JsonChoices(profile->AudioChoices).c_str());
      profileSeparator = ",\n";
    }
    std::printf("\n  ]}");
    catalogSeparator = ",\n";
  }
  std::printf("\n]\n");
}

int ListProfiles(const std::string& appDir, bool json) {
  TPfDataAdapter adapter(appDir);
  if (!adapter.LoadError().empty()) {
    std::fprintf(stderr, "%s\n", adapter.LoadError().c_str());
    return 1;
  }
  if (json) {
    PrintJson(adapter);
    return 0;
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
  const bool json = TakeFlag(args, "--json");
  std::string appDir = TakeOption(args, "--app-dir").value_or(AppDir());
  if (!args.empty()) throw std::invalid_argument("unknown argument: " + args.front());
  if (appDir.back() != '/') appDir += '/';
  if (check && json) throw std::invalid_argument("--check and --json cannot be combined");
  return check ? CheckProfiles(appDir) : ListProfiles(appDir, json);
}

const TCliVerbRegistrar kRegistrar{{"profiles", "profiles [--check | --json] [--app-dir DIR]", RunProfiles}};

}  // namespace
}  // namespace zephrion::cli
