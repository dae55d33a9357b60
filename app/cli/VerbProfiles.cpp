// zephrion-cli profiles [--check] [--json] [--app-dir DIR]: lists the profile catalogue with the user's own
// profiles (as text, or as JSON for scripts), or validates the whole tree against the media libraries;
// --save and --delete keep and drop own profiles.
#include <cstdio>
#include <string>

#include "app/cli/CliSupport.h"
#include "batch/BatchItem.h"
#include "media/AppFolders.h"
#include "model/CatalogCheck.h"
#include "model/PfDataAdapter.h"

namespace zephrion::cli {
namespace {

// Returns the first choice whose Name equals the given name, as "NAME (CODEC)", or "-" when none
// matches, which includes an empty list. Being a template, it takes both the video and the audio
// choices of a profile; the elements only need to be pointer-like with Name and Codec.
template <typename Choices>
std::string DefaultChoice(const Choices& choices, const std::string& name) {
  for (const auto& choice : choices)
    if (choice->Name == name) return choice->Name + " (" + choice->Codec + ")";
  return "-";
}

// A JSON string: quotes, backslashes and control characters escaped, UTF-8 kept as it is.
std::string JsonText(const std::string& text) {
  std::string json = "\"";
  // The casts to unsigned char below matter where char is signed: bytes of a multi-byte UTF-8
  // character would be negative there, pass the test for less than 0x20 and be escaped as control
  // characters.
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

// Builds a JSON array with one name and codec object per choice. The size is above 1 only once
// something follows the opening bracket, so the first object gets no comma and an empty list gives
// "[]".
template <typename Choices>
std::string JsonChoices(const Choices& choices) {
  std::string json = "[";
  for (const auto& choice : choices)
    json += (json.size() > 1 ? ", " : "") + std::string("{\"name\": ") + JsonText(choice->Name) +
            ", \"codec\": " + JsonText(choice->Codec) + "}";
  return json + "]";
}

// [{"catalog", "title", "profiles": [{"id", "name", "extension", "video", "audio", "videoChoices",
// "audioChoices"}]}], one profile per line; an own profile also has "source" (the profile it was made from),
// "rateControl" ("bitrate" or "quality") and "quality".
void PrintJson(const TPfDataAdapter& adapter) {
  std::printf("[");
  // The separator is printed before an element and turns into ",\n" after the first one, so no
  // comma trails the last element, which JSON forbids.
  const char* catalogSeparator = "\n";
  for (const auto& entry : adapter.General().Catalogs()) {
    std::printf("%s  {\"catalog\": %s, \"title\": %s, \"profiles\": [", catalogSeparator, JsonText(entry->Name).c_str(),
                JsonText(entry->ViewName).c_str());
    // Starts afresh for each catalogue, so its first profile has no comma in front.
    const char* profileSeparator = "\n";
    for (const auto& profile : entry->Profiles) {
      // The object is left open here; whichever branch follows has to print its closing brace.
      std::printf(
          "%s    {\"id\": %s, \"name\": %s, \"extension\": %s, \"video\": %s, \"audio\": %s, \"videoChoices\": %s, "
          "\"audioChoices\": %s",
          profileSeparator, JsonText(profile->UniqueId).c_str(), JsonText(profile->FullName).c_str(),
          JsonText(profile->DefaultExt).c_str(), JsonText(profile->DefaultVideo).c_str(),
          JsonText(profile->DefaultAudio).c_str(), JsonChoices(profile->VideoChoices).c_str(),
          JsonChoices(profile->AudioChoices).c_str());
      if (const TOwnSettings* own = profile->Own.get())
        std::printf(", \"source\": %s, \"rateControl\": %s, \"quality\": %d}", JsonText(own->Source).c_str(),
                    JsonText(RateControlText(own->RateControl)).c_str(), own->VideoQuality);
      else
        std::printf("}");
      profileSeparator = ",\n";
    }
    std::printf("\n  ]}");
    catalogSeparator = ",\n";
  }
  std::printf("\n]\n");
}

// An own profile's line ends with what it was made from and its rate control.
std::string OwnTail(const TProfile& profile) {
  const TOwnSettings* own = profile.Own.get();
  if (own == nullptr) return {};
  std::string tail = "\tfrom " + own->Source;
  // With source "abc" and quality 20 the tail reads "from abc, quality 20" after its leading tab.
  if (own->RateControl == TRateControl::Quality) tail += ", quality " + std::to_string(own->VideoQuality);
  return tail;
}

int ListProfiles(const TPfDataAdapter& adapter, bool json) {
  if (json) {
    PrintJson(adapter);
    return 0;
  }
  for (const auto& entry : adapter.General().Catalogs()) {
    std::printf("%s\t%s\n", entry->Name.c_str(), entry->ViewName.c_str());
    // The last two %s have no tab between them because OwnTail brings its own; a profile without
    // own settings therefore ends after the audio column.
    for (const auto& profile : entry->Profiles)
      std::printf("  %s\t%s\t%s\t%s\t%s%s\n", profile->UniqueId.c_str(), profile->FullName.c_str(),
                  profile->DefaultExt.c_str(), DefaultChoice(profile->VideoChoices, profile->DefaultVideo).c_str(),
                  DefaultChoice(profile->AudioChoices, profile->DefaultAudio).c_str(), OwnTail(*profile).c_str());
  }
  return 0;
}

// Problems go to stdout one per line and their count to stderr, so the list can be piped on its
// own; one problem is enough for exit code 1. The messages append "Profile/" directly, so appDir
// must already end in a slash.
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

// --save ID --from PROFILE [value options] [--name TEXT]: the profile's defaults with the options applied.
int SaveProfile(TPfDataAdapter& adapter, const std::string& id, TCliArgs& args) {
  const std::optional<std::string> from = TakeOption(args, "--from");
  if (!from) throw std::invalid_argument("--save needs --from PROFILE");
  const std::optional<std::string> name = TakeOption(args, "--name");
  // Must come before the test for leftovers: what the Take calls have not removed from args counts
  // as unknown.
  const TItemOverrides overrides = TakeValueOverrides(args);
  if (!args.empty()) throw std::invalid_argument("unknown argument: " + args.front());
  TProfile* base = adapter.FindProfile(*from);
  if (base == nullptr) {
    std::fprintf(stderr, "unknown profile: %s\n", from->c_str());
    return 2;
  }
  TBatchItem item;
  try {
    // The order counts: the profile fills the item first, so that the overrides replace its values
    // and not the other way round.
    ApplyProfileToItem(item, base);
    ApplyOverrides(item, overrides);
  } catch (const std::invalid_argument& refusal) {
    std::fprintf(stderr, "%s\n", refusal.what());
    return 2;
  }
  // Without --name a replaced profile keeps its name, a new one is named by its id.
  const TProfile* replaced = adapter.FindProfile(id);
  // A profile found under this id without own settings does not count as replaced; the name then
  // falls back to the id.
  const bool replacing = replaced != nullptr && replaced->Own;
  std::string error;
  const TProfile* saved =
      adapter.SaveOwnProfile(id, name.value_or(replacing ? replaced->FullName : id), item.Info, error);
  if (saved == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s own profile %s (%s) in %s\n", replacing ? "replaced" : "saved", id.c_str(), saved->FullName.c_str(),
              saved->Own->File.c_str());
  return 0;
}

int DeleteProfile(TPfDataAdapter& adapter, const std::string& id) {
  std::string error;
  if (!adapter.DeleteOwnProfile(id, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("deleted own profile %s\n", id.c_str());
  return 0;
}

int RunProfiles(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  const bool check = TakeFlag(args, "--check");
  const bool json = TakeFlag(args, "--json");
  const std::optional<std::string> save = TakeOption(args, "--save");
  const std::optional<std::string> remove = TakeOption(args, "--delete");
  std::string appDir = TakeOption(args, "--app-dir").value_or(AppDir());
  // Later code joins names straight onto the folder: "/opt/app" becomes "/opt/app/".
  if (appDir.back() != '/') appDir += '/';
  // Each bool adds 0 or 1, so --check with --json gives 2 and is refused.
  if (check + json + save.has_value() + remove.has_value() > 1)
    throw std::invalid_argument("--check, --json, --save and --delete cannot be combined");
  // With --save the remaining arguments are its own options, which SaveProfile takes and checks
  // itself.
  if (!save && !args.empty()) throw std::invalid_argument("unknown argument: " + args.front());
  // Runs before the adapter is built, so a catalogue that fails to load is still examined by
  // CheckCatalog instead of ending at the load error below.
  if (check) return CheckProfiles(appDir);
  TPfDataAdapter adapter(appDir);
  if (!adapter.LoadError().empty()) {
    std::fprintf(stderr, "%s\n", adapter.LoadError().c_str());
    return 1;
  }
  PrintOwnProfileWarnings(adapter);
  if (save) return SaveProfile(adapter, *save, args);
  if (remove) return DeleteProfile(adapter, *remove);
  return ListProfiles(adapter, json);
}

const TCliVerbRegistrar kRegistrar{
    {"profiles",
     "profiles [--check | --json | --save ID --from PROFILE [--video NAME] [--audio NAME] [--size WxH] "
     "[--quality high|normal|low] [--volume P] [--crf N] [--name TEXT] | --delete ID] [--app-dir DIR]",
     RunProfiles,
     "  own profiles are kept in $XDG_CONFIG_HOME/zephrion/ (~/.config/zephrion/), one ID.xml each; an ID is\n"
     "  letters a-z, digits, \"_\" and \"-\"; --save replaces an own profile of that ID"}};

}  // namespace
}  // namespace zephrion::cli
