// The profile catalogue: categories (TProfileAdp) under one root (TGeneral), each holding output
// profiles with their codec choices. Built once by the catalogue loader and only read afterwards.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/CodecChoices.h"
#include "model/CommaText.h"
#include "model/RateControl.h"

namespace zephrion {

// Marks a profile that carries tag data; only its presence matters.
class TMetadata {};

// What a profile of the user's own keeps beyond its codec choices' values: where it came from and the item
// values the choices do not hold.
struct TOwnSettings {
  std::string Source;  // UniqueId of the profile it was made from
  std::string File;    // the file it is stored in
  std::string Zoom;
  std::string Aspect;
  std::string Channels;
  int Volume = 100;  // percent
  TRateControl RateControl = TRateControl::Bitrate;
  int VideoQuality = 0;  // the value of the quality mode
};

class TProfile {
 public:
  TOptionalList Extensions;  // without dots
  std::vector<std::unique_ptr<TVideoCodc>> VideoChoices;
  std::vector<std::unique_ptr<TAudioCodc>> AudioChoices;
  std::string UniqueId;
  std::string Name;  // the job builder compares it with "DivX", "MPEG-1" and "MPEG-2"
  std::string FullName;
  std::string Description;
  std::string Catalog;
  std::string Icon;
  std::unique_ptr<TMetadata> Metadata;  // present when the profile file has a metadata element
  std::string DefaultExt;
  std::string DefaultVideo;           // Name of the video choice taken when the profile is applied
  std::string DefaultAudio;           // Name of the audio choice taken when the profile is applied
  std::unique_ptr<TOwnSettings> Own;  // present for a profile of the user's own

  void SetExtensions(const std::string& items) { Extensions = SplitCommaText(items); }
};

class TProfileAdp {
 public:
  std::vector<std::unique_ptr<TProfile>> Profiles;
  std::string Name;      // key of the entry
  std::string Icon;      // decimal index of the category picture
  std::string ViewName;  // text shown for the category
};

class TGeneral {
 public:
  std::string Name = "general";

  // The entries in file order; several may share a name, lookup by name finds the first.
  const std::vector<std::unique_ptr<TProfileAdp>>& Catalogs() const { return Entries; }
  void AddCatalog(std::unique_ptr<TProfileAdp> entry) {
    ByName.emplace(entry->Name, entry.get());  // keeps the first entry of a name
    Entries.push_back(std::move(entry));
  }
  TProfileAdp* FindCatalog(const std::string& name) const {
    const auto found = ByName.find(name);
    return found == ByName.end() ? nullptr : found->second;
  }
  // The category of the user's own profiles, made the first entry when it does not exist yet.
  TProfileAdp& OwnCatalog(const std::string& name, const std::string& viewName) {
    if (TProfileAdp* entry = FindCatalog(name)) return *entry;
    auto entry = std::make_unique<TProfileAdp>();
    entry->Name = name;
    entry->Icon = "0";
    entry->ViewName = viewName;
    ByName.emplace(name, entry.get());
    Entries.insert(Entries.begin(), std::move(entry));
    return *Entries.front();
  }
  // Takes out the first entry of that name when it holds no profile (another entry of the name then
  // answers the lookup).
  void RemoveEmptyCatalog(const std::string& name) {
    const auto found = ByName.find(name);
    if (found == ByName.end() || !found->second->Profiles.empty()) return;
    const TProfileAdp* entry = found->second;
    ByName.erase(found);
    std::erase_if(Entries, [entry](const std::unique_ptr<TProfileAdp>& at) { return at.get() == entry; });
    for (const auto& other : Entries)
      if (other->Name == name) {
        ByName.emplace(name, other.get());
        break;
      }
  }
  // A profile taken out of its category stays alive here: items may still point at it.
  void Retire(std::unique_ptr<TProfile> profile) { Retired.push_back(std::move(profile)); }

 private:
  std::vector<std::unique_ptr<TProfileAdp>> Entries;
  std::unordered_map<std::string, TProfileAdp*> ByName;
  std::vector<std::unique_ptr<TProfile>> Retired;
};

}  // namespace zephrion
