#include "ui/FileProbe.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#include "media/Processors.h"

namespace {

constexpr int kSliceMs = 15;  // main-thread time given to new rows before the loop turns again

}  // namespace

namespace zephrion {

int TFileProbe::DefaultWorkers() { return std::clamp(AvailableHardwareThreads() / 2, 1, 4); }

TFileProbe::TFileProbe(QObject* parent, int workers) : QObject(parent) {
  for (int i = 0; i < std::max(1, workers); ++i) Workers.emplace_back([this] { Body(); });
}

TFileProbe::~TFileProbe() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Ending = true;
  }
  Changed.notify_all();
  for (std::thread& worker : Workers) worker.join();
}

void TFileProbe::Probe(std::vector<std::string> paths, const TProbeOptions& options, TProbeDelivery deliver) {
  if (paths.empty()) return;
  {
    std::lock_guard<std::mutex> lock(Lock);
    Outstanding += static_cast<int>(paths.size());
    Calls.push_back({std::move(paths), options, std::move(deliver)});
  }
  Changed.notify_all();
}

bool TFileProbe::Busy() const {
  std::lock_guard<std::mutex> lock(Lock);
  return Outstanding > 0;
}

void TFileProbe::Body() {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    // The first call with a file nobody probes yet.
    auto call = Calls.end();
    Changed.wait(lock, [this, &call] {
      call = std::find_if(Calls.begin(), Calls.end(),
                          [](const TCall& c) { return c.NextToProbe < static_cast<int>(c.Paths.size()); });
      return Ending || call != Calls.end();
    });
    if (Ending) return;
    const int position = call->NextToProbe++;
    const std::string path = call->Paths[position];
    const TProbeOptions options = call->Options;
    lock.unlock();
    auto result = std::make_shared<TProbeResult>(ProbeFile(path, options));
    lock.lock();
    if (Ending) return;
    // Calls are only taken off the list once every file of theirs was delivered: this one is still there.
    call->Probed.emplace(position, std::move(result));
    if (!DrainPending && DeliverableLocked()) {
      DrainPending = true;
      // Queued to this object: dropped with it when the list goes first.
      QMetaObject::invokeMethod(this, &TFileProbe::Drain, Qt::QueuedConnection);
    }
  }
}

bool TFileProbe::DeliverableLocked() const {
  return !Calls.empty() && Calls.front().Probed.count(Calls.front().NextToDeliver) > 0;
}

void TFileProbe::Drain() {
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    std::shared_ptr<TProbeResult> result;
    TProbeDelivery deliver;
    int position = 0;
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (!DeliverableLocked()) {
        DrainPending = false;
        return;
      }
      if (slice.elapsed() >= kSliceMs) break;
      TCall& call = Calls.front();
      position = call.NextToDeliver++;
      const auto found = call.Probed.find(position);
      result = std::move(found->second);
      call.Probed.erase(found);
      last = call.NextToDeliver == static_cast<int>(call.Paths.size());
      deliver = last ? std::move(call.Deliver) : call.Deliver;
      if (last) Calls.pop_front();
      --Outstanding;
    }
    deliver(*result, position, last);
  }
  // More is ready: the rest comes after the loop has turned.
  QTimer::singleShot(0, this, &TFileProbe::Drain);
}

}  // namespace zephrion
