/*
 * Joins a batch service and a probe pool behind one set of events and adds a percent for the whole
 * batch. Item events from the service pass through ItemChanged, which hands them on and then works
 * out the percent from all item states. Finished probes go the other way round: a worker only
 * signals, and the files are handed over when DeliverProbed runs. Handlers given to the service,
 * pool and logger capture the session, so it must not move.
 */
#include "batch/BatchSession.h"

#include <algorithm>

#include "media/MainThread.h"

namespace zephrion {
namespace {

bool Ended(TItemState state) {
  return state == TItemState::Finished || state == TItemState::Stopped || state == TItemState::Failed;
}

}  // namespace

int BatchPercent(const std::vector<TItemEvent>& states) {
  if (states.empty()) return 0;
  int64_t knownLength = 0;
  int known = 0;
  for (const TItemEvent& state : states)
    if (state.Length > 0) {
      knownLength += state.Length;
      ++known;
    }
  // With no known length each item weighs 1, so the total stays above zero. Lengths 100 (at 50%),
  // 300 (finished) and unknown (at 0%) weigh 100, 300 and 200: 350 of 600 done gives 58.
  const double averageLength = known > 0 ? static_cast<double>(knownLength) / known : 1.0;
  double total = 0;
  double done = 0;
  for (const TItemEvent& state : states) {
    const double weight = state.Length > 0 ? static_cast<double>(state.Length) : averageLength;
    total += weight;
    const int percent = Ended(state.State) ? 100 : std::clamp(state.Percent, 0, 100);
    done += weight * percent / 100.0;
  }
  return std::clamp(static_cast<int>(done * 100 / total), 0, 100);
}

TBatchSession::TBatchSession(TFFLogger* logger, int probeWorkers)
    : Logger(logger), Alive(std::make_shared<bool>(true)), Pool(probeWorkers, [this] { ProbeReady(); }) {
  // These handlers look at Events when they are called, so a later SetEvents takes effect without
  // registering again.
  TBatchEvents events;
  events.OnItem = [this](const TItemEvent& event) { ItemChanged(event); };
  events.OnBatchEnded = [this](const TBatchSummary& summary) {
    if (Events.OnBatchEnded) Events.OnBatchEnded(summary);
  };
  events.OnLog = [this](const TBatchText& line) {
    if (Events.OnLog) Events.OnLog(line);
  };
  Service.SetEvents(std::move(events));
  if (Logger != nullptr)
    Logger->SetOnLog([this](const void* sender, uint32_t threadId, TLogLevel level, const std::string& message) {
      if (Events.OnLibraryLine) Events.OnLibraryLine({sender, threadId, level, message});
    });
}

TBatchSession::~TBatchSession() {
  // The logger may outlive the session, and its handler holds this.
  if (Logger != nullptr) Logger->SetOnLog({});
}

void TBatchSession::SetEvents(TSessionEvents events) { Events = std::move(events); }

void TBatchSession::Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver) {
  Pool.Probe(std::move(paths), options, std::move(deliver));
}

bool TBatchSession::DeliverProbed(std::chrono::milliseconds budget) { return Pool.DeliverReady(budget); }

void TBatchSession::ProbeReady() {
  if (Events.OnProbeReady) {
    Events.OnProbeReady();
    return;
  }
  // A call queued for a session that is gone by then does nothing.
  PostToMainThread([alive = std::weak_ptr<bool>(Alive), this] {
    if (alive.lock()) DeliverProbed();
  });
}

TBatchStart TBatchSession::Start(const std::vector<TBatchItem*>& items, const TBatchSettings& settings) {
  // ItemChanged reports only a percent above LastPercent, so a 100 left from the last batch would
  // silence this one.
  LastPercent = 0;
  const TBatchStart start = Service.Start(items, settings);
  if (start.Status == TStartStatus::Started && Events.OnBatchProgress) Events.OnBatchProgress(LastPercent);
  return start;
}

std::string TBatchSession::FileOfLogSender(const void* sender) const {
  if (sender == nullptr) return {};
  if (const TBatchItem* item = Service.ItemOfLogSender(sender)) return item->Info.FilePath;
  return Pool.PathOfLogSender(sender);
}

TBatchRunState TBatchSession::RunState() const {
  if (!Service.Running()) return TBatchRunState::Idle;
  // Asked before Paused, so a batch that is both reports Stopping.
  if (Service.Stopping()) return TBatchRunState::Stopping;
  return Service.Paused() ? TBatchRunState::Paused : TBatchRunState::Converting;
}

void TBatchSession::ItemChanged(const TItemEvent& event) {
  if (Events.OnItem) Events.OnItem(event);
  const int percent = BatchPercent(Service.ItemStates());
  // The percent never steps back within a batch: 40, 38, 41 is reported as 40, 41.
  if (percent <= LastPercent) return;
  LastPercent = percent;
  if (Events.OnBatchProgress) Events.OnBatchProgress(percent);
}

}  // namespace zephrion
