// Reads the profile catalogue: a root file listing the categories and their profile files, profile
// files naming their codec choices, and codec files holding the value lists. Read once, never written.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Catalog.h"

namespace zephrion {

// The category that holds the user's own profiles, shown first.
inline constexpr const char* kOwnCatalogName = "own";
inline constexpr const char* kOwnCatalogViewName = "我的方案";

// An own profile's file that could not be read, and why.
struct TOwnProfileWarning {
  std::string File;
  std::string Reason;
};

class TPfDataService {
 public:
  // BaseFolder: the folder the catalogue folder lies in, with a trailing "/".
  explicit TPfDataService(std::string baseFolder);

  // Reads BaseFolder + Folder + RootFileName and every file it refers to (paths in the files are
  // relative to BaseFolder + Folder). False on the first failure: LastError() then names the file and
  // the reason (with its line where there is one) and the catalogue is left empty.
  bool Load(const std::string& folder, const std::string& rootFileName);

  // Reads every "*.xml" file of OwnFolder as a profile of the user's own (catalogue references relative to
  // BaseFolder + "Profile/") into the category kOwnCatalogName, made the first one. A file that cannot be
  // read, or whose id is taken by the catalogue, is skipped and listed in OwnProfileWarnings().
  void LoadOwnProfiles(const std::string& ownFolder);
  const std::string& OwnProfilesFolder() const { return OwnFolder; }
  const std::vector<TOwnProfileWarning>& OwnProfileWarnings() const { return OwnWarnings; }
  // Reads one own profile's file into the category, in place of the own profile of that id; nullptr with
  // Problem set when it cannot be read.
  TProfile* ReadOwnProfile(const std::string& file, std::string& problem);
  // Takes the own profile of that id out of its category (it stays alive for the items that use it).
  bool RemoveOwnProfile(const std::string& id);
  // The profile of that UniqueId in any category; nullptr when there is none.
  TProfile* FindProfile(const std::string& id) const;

  const TGeneral& General() const { return *Root; }
  const std::string& LastError() const { return LoadError; }
  // The two halves of LastError(): the file, and the reason ("line 3: ..." where there is a line).
  const std::string& LastErrorFile() const { return LoadErrorFile; }
  const std::string& LastErrorReason() const { return LoadErrorReason; }
  // The file a loaded profile or codec choice was read from (for a choice: its codec file); empty for
  // anything else.
  std::string SourceFileOf(const void* object) const;

 private:
  std::string BaseFolder;
  std::unique_ptr<TGeneral> Root;
  std::string LoadError;
  std::string LoadErrorFile;
  std::string LoadErrorReason;
  std::unordered_map<const void*, std::string> Sources;
  std::string OwnFolder;
  std::vector<TOwnProfileWarning> OwnWarnings;
};

// The catalogue's profile of that UniqueId; nullptr when it has none.
TProfile* FindProfile(const TGeneral& general, const std::string& uniqueId);

}  // namespace zephrion
