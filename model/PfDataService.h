// Reads the profile catalogue: a root file listing the categories and their profile files, profile
// files naming their codec choices, and codec files holding the value lists. Read once, never written.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "model/Catalog.h"

namespace zephrion {

class TPfDataService {
 public:
  // BaseFolder: the folder the catalogue folder lies in, with a trailing "/".
  explicit TPfDataService(std::string baseFolder);

  // Reads BaseFolder + Folder + RootFileName and every file it refers to (paths in the files are
  // relative to BaseFolder + Folder). False on the first failure: LastError() then names the file and
  // the reason (with its line where there is one) and the catalogue is left empty.
  bool Load(const std::string& folder, const std::string& rootFileName);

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
};

// The catalogue's profile of that UniqueId; nullptr when it has none.
TProfile* FindProfile(const TGeneral& general, const std::string& uniqueId);

}  // namespace zephrion
