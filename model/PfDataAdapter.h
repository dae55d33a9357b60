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
  // holds Profile/general.xml, else the executable's folder). Loads the catalogue below it; a failed
  // load leaves the catalogue empty and its reason in LoadError().
  TPfDataAdapter();
  explicit TPfDataAdapter(std::string appDir);

  const std::string& AppDir() const { return AppFolder; }
  const std::string& LibFolder() const { return LibraryFolder; }
  const std::string& OutputDir() const { return OutputFolder; }
  void SetOutputDir(const std::string& folder) { OutputFolder = folder; }

  const TGeneral& General() const { return Service.General(); }
  const std::string& LoadError() const { return Service.LastError(); }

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
