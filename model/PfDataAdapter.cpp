#include "model/PfDataAdapter.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "media/AppFolders.h"
#include "media/WholeFileWriter.h"
#include "model/JobBuilder.h"
#include "model/OwnProfileId.h"
#include "model/OwnProfileXml.h"

namespace zephrion {
namespace {

void CheckSlot(int slot) {
  if (slot < 0 || slot >= TPfDataAdapter::kObserverSlots)
    throw std::out_of_range("observer slot " + std::to_string(slot) + " out of range");
}

// Each handler is called from a copy, so that it may replace its own slot while it runs.
template <typename Observers, typename Value>
void Notify(const Observers& observers, Value value) {
  for (const auto& observer : observers) {
    if (!observer) continue;
    const auto handler = observer;
    handler(value);
  }
}

}  // namespace

TPfDataAdapter::TPfDataAdapter() : TPfDataAdapter(::zephrion::AppDir()) {}

TPfDataAdapter::TPfDataAdapter(std::string appDir)
    : AppFolder(std::move(appDir)), OutputFolder(DocumentsDir() + "/Video Converter"), Service(AppFolder) {
  if (Service.Load("Profile/", "general.xml")) Service.LoadOwnProfiles(OwnProfilesDir());
}

std::string TPfDataAdapter::WarningLine(const TOwnProfileWarning& warning) {
  return "own profile " + warning.File + " skipped: " + warning.Reason;
}

std::string TPfDataAdapter::WriteOwnProfile(const std::string& id, const std::string& name, const TMediaInfo& item,
                                            std::string& error) {
  const std::string folder = Service.OwnProfilesFolder();
  std::error_code folderError;
  std::filesystem::create_directories(folder, folderError);
  const std::string file = folder + "/" + id + ".xml";
  if (const int written = WriteWholeFile(file, OwnProfileXml(id, name, item)); written != 0) {
    error = file + ": " + std::strerror(written);
    return {};
  }
  CatalogLines.reset();
  return file;
}

TProfile* TPfDataAdapter::SaveOwnProfile(const std::string& id, const std::string& name, const TMediaInfo& item,
                                         std::string& error) {
  error = OwnProfileIdRefusal(id);
  if (error.empty() && item.Profile == nullptr) error = "the item has no profile";
  if (error.empty() && name.empty()) error = "an own profile needs a name";
  if (const TProfile* shipped = FindProfile(id); error.empty() && shipped != nullptr && !shipped->Own)
    error = "the catalogue has a profile " + id + " of its own";
  if (!error.empty()) return nullptr;
  const std::string file = WriteOwnProfile(id, name, item, error);
  if (file.empty()) return nullptr;
  TProfile* saved = Service.ReadOwnProfile(file, error);
  if (saved == nullptr) error = file + ": " + error;
  return saved;
}

bool TPfDataAdapter::RenameOwnProfile(const std::string& id, const std::string& name, std::string& error) {
  TProfile* profile = FindProfile(id);
  if (profile == nullptr || !profile->Own) {
    error = "there is no own profile " + id;
    return false;
  }
  if (name.empty()) {
    error = "an own profile needs a name";
    return false;
  }
  TMediaInfo values;
  ApplyProfile(values, profile);
  if (WriteOwnProfile(id, name, values, error).empty()) return false;
  profile->FullName = name;  // the items that use it show the new name too
  return true;
}

bool TPfDataAdapter::DeleteOwnProfile(const std::string& id, std::string& error) {
  const TProfile* profile = FindProfile(id);
  if (profile == nullptr || !profile->Own) {
    error = "there is no own profile " + id;
    return false;
  }
  const std::string file = profile->Own->File;
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    error = file + ": " + std::strerror(errno);
    return false;
  }
  CatalogLines.reset();
  Service.RemoveOwnProfile(id);
  return true;
}

std::string TPfDataAdapter::FreeOwnProfileId() const {
  for (int number = 1;; ++number) {
    const std::string id = "own_" + std::to_string(number);
    std::error_code error;
    if (FindProfile(id) == nullptr && !std::filesystem::exists(Service.OwnProfilesFolder() + "/" + id + ".xml", error))
      return id;
  }
}

const TStringList& TPfDataAdapter::CatalogList() {
  if (!CatalogLines) {
    CatalogLines.emplace();
    for (const auto& entry : General().Catalogs())
      CatalogLines->push_back(entry->Name + "," + entry->Icon + "," + entry->ViewName);
  }
  return *CatalogLines;
}

const std::vector<std::unique_ptr<TProfile>>* TPfDataAdapter::ProfilesOf(const std::string& name) const {
  const TProfileAdp* entry = General().FindCatalog(name);
  return entry != nullptr ? &entry->Profiles : nullptr;
}

void TPfDataAdapter::RegisterProfileObserver(int slot, TProfileObserver observer) {
  CheckSlot(slot);
  ProfileObservers[slot] = std::move(observer);
}

void TPfDataAdapter::RegisterItemObserver(int slot, TItemObserver observer) {
  CheckSlot(slot);
  ItemObservers[slot] = std::move(observer);
}

void TPfDataAdapter::SetCurrentProfile(TProfile* profile) {
  ProfileNow = profile;
  Notify(ProfileObservers, profile);
}

void TPfDataAdapter::SetCurrentItem(TMediaInfo* item) {
  ItemNow = item;
  Notify(ItemObservers, item);
}

void TPfDataAdapter::SetLogSink(TLogHandler append, TLogHandler replace) {
  AppendToLog = std::move(append);
  ReplaceLog = std::move(replace);
}

void TPfDataAdapter::Log(const std::string& text) const {
  if (AppendToLog) AppendToLog(text);
}

void TPfDataAdapter::LogReplace(const std::string& text) const {
  if (ReplaceLog) ReplaceLog(text);
}

void TPfDataAdapter::SetDetailSink(TLogHandler append) { AppendToDetails = std::move(append); }

void TPfDataAdapter::LogDetail(const std::string& text) const {
  if (AppendToDetails) AppendToDetails(text);
}

}  // namespace zephrion
