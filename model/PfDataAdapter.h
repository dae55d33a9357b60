// The application-wide state the windows share: the program's folders, the profile catalogue with its
// two queries, the current profile and the current item with their observers, and the log relay.
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Catalog.h"
#include "model/MediaInfo.h"
#include "model/PfDataService.h"

namespace zephrion {

using TProfileObserver = std::function<void(TProfile* profile)>;
using TItemObserver = std::function<void(TMediaInfo* item)>;
using TLogHandler = std::function<void(const std::string& text)>;

class TPfDataAdapter {
 public:
  static constexpr int kObserverSlots = 6;

  // AppDir: the program's base folder with a trailing "/" (by default the current directory when it
  // holds Profile/general.xml, else the executable's folder). Loads the catalogue below it, then the user's
  // own profiles from OwnProfilesDir(); a failed load leaves the catalogue empty and its reason in
  // LoadError().
  TPfDataAdapter();
  explicit TPfDataAdapter(std::string appDir);

  const std::string& AppDir() const { return AppFolder; }
  const std::string& LibFolder() const { return LibraryFolder; }
  const std::string& OutputDir() const { return OutputFolder; }
  void SetOutputDir(const std::string& folder) { OutputFolder = folder; }

  const TGeneral& General() const { return Service.General(); }
  const std::string& LoadError() const { return Service.LastError(); }
  // The own profiles' files that were skipped, and why; one line each for the log and standard error.
  const std::vector<TOwnProfileWarning>& OwnProfileWarnings() const { return Service.OwnProfileWarnings(); }
  static std::string WarningLine(const TOwnProfileWarning& warning);
  // The profile of that UniqueId in any category; nullptr when there is none.
  TProfile* FindProfile(const std::string& id) const { return Service.FindProfile(id); }

  // The user's own profiles. Saving writes the item's settings (it must have a profile) as the own profile
  // Id named Name, in place of an own profile of that id, and reads the file back: the profile in the
  // category "own", or nullptr with Error set. Each file is written whole under its name, so programs
  // saving at once never leave a broken file. A rename changes the profile in place; a profile taken out by
  // a delete or a new save of its id stays alive for the items that use it.
  TProfile* SaveOwnProfile(const std::string& id, const std::string& name, const TMediaInfo& item, std::string& error);
  bool RenameOwnProfile(const std::string& id, const std::string& name, std::string& error);
  bool DeleteOwnProfile(const std::string& id, std::string& error);
  // An id no profile has, for a profile saved from the window ("own_1", "own_2", ...).
  std::string FreeOwnProfileId() const;

  // One line per category, "Name,Icon,ViewName", built on the first call and kept.
  const TStringList& CatalogList();
  // The profiles of the first category of that name; nullptr when there is none.
  const std::vector<std::unique_ptr<TProfile>>* ProfilesOf(const std::string& name) const;

  // Slots 0 to 5; a handler replaces the one in its slot. An empty handler clears the slot.
  void RegisterProfileObserver(int slot, TProfileObserver observer);
  void RegisterItemObserver(int slot, TItemObserver observer);

  TProfile* CurrentProfile() const { return ProfileNow; }
  TMediaInfo* CurrentItem() const { return ItemNow; }
  // Store the value, then call the observers of slots 0 to 5 in that order.
  void SetCurrentProfile(TProfile* profile);
  void SetCurrentItem(TMediaInfo* item);

  // The log of the program: Log appends one line (an empty text an empty line), LogReplace replaces it all.
  void SetLogSink(TLogHandler append, TLogHandler replace);
  void Log(const std::string& text) const;
  void LogReplace(const std::string& text) const;
  // The detailed log beside it: the libraries' and the engine's own lines, which the user opens when
  // the plain log does not say enough.
  void SetDetailSink(TLogHandler append);
  void LogDetail(const std::string& text) const;

 private:
  // Writes the own profile's file; its name, or empty with Error set.
  std::string WriteOwnProfile(const std::string& id, const std::string& name, const TMediaInfo& item,
                              std::string& error);

  std::string AppFolder;
  std::string LibraryFolder = "LibAV";
  std::string OutputFolder;
  TPfDataService Service;
  std::optional<TStringList> CatalogLines;
  TProfile* ProfileNow = nullptr;
  TMediaInfo* ItemNow = nullptr;
  std::array<TProfileObserver, kObserverSlots> ProfileObservers;
  std::array<TItemObserver, kObserverSlots> ItemObservers;
  TLogHandler AppendToLog;
  TLogHandler ReplaceLog;
  TLogHandler AppendToDetails;
};

}  // namespace zephrion
