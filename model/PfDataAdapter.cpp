/*
 * Loads the profile catalogue once during construction, then holds the current profile and item
 * and relays log text. The setters store the new value before notifying, so an observer that asks
 * for the current one already gets it. Observers and log sinks are optional; an empty one is
 * passed over.
 */
#include "model/PfDataAdapter.h"

#include <stdexcept>

#include "media/AppFolders.h"

namespace zephrion {
namespace {

void CheckSlot(int slot) {
  if (slot < 0 || slot >= TPfDataAdapter::kObserverSlots)
    throw std::out_of_range("observer slot " + std::to_string(slot) + " out of range");
}

// Each handler is called from a copy, so that it may replace its own slot while it runs.
template <typename Observers, typename Value>
void Notify(const Observers& observers, Value value) {
  // The slots are read as the loop reaches them, so a handler that fills a later slot has the new
  // observer called in the same round.
  for (const auto& observer : observers) {
    if (!observer) continue;
    const auto handler = observer;
    handler(value);
  }
}

}  // namespace

TPfDataAdapter::TPfDataAdapter() : TPfDataAdapter(::zephrion::AppDir()) {}

// Members are initialised in the order the class declares them, so AppFolder is already filled
// when Service is built from it.
TPfDataAdapter::TPfDataAdapter(std::string appDir)
    : AppFolder(std::move(appDir)), OutputFolder(DocumentsDir() + "/Video Converter"), Service(AppFolder) {
  Service.Load("Profile/", "general.xml");
}

const TStringList& TPfDataAdapter::CatalogList() {
  // The optional itself marks the list as built, so even an empty catalogue is gone through only
  // once.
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
  // Checked before indexing, since operator[] of std::array does not test its bounds.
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
