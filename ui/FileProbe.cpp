#include "ui/FileProbe.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

namespace {

constexpr int kSliceMs = 15;  // main-thread time given to new rows before the loop turns again

}  // namespace

namespace zephrion {

TFileProbe::TFileProbe(QObject* parent) : QObject(parent), Worker([this] { Body(); }) {}

TFileProbe::~TFileProbe() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Ending = true;
  }
  Changed.notify_all();
  Worker.join();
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
  for (;;) {
    TCall call;
    {
      std::unique_lock<std::mutex> lock(Lock);
      Changed.wait(lock, [this] { return Ending || !Calls.empty(); });
      if (Ending) return;
      call = std::move(Calls.front());
      Calls.pop_front();
    }
    const int count = static_cast<int>(call.Paths.size());
    for (int position = 0; position < count; ++position) {
      {
        std::lock_guard<std::mutex> lock(Lock);
        if (Ending) return;
      }
      auto result = std::make_shared<TProbeResult>(ProbeFile(call.Paths[position], call.Options));
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(Lock);
        Ready.push_back({std::move(result), position, position + 1 == count, call.Deliver});
        wake = !DrainPending;
        DrainPending = true;
      }
      // Queued to this object: dropped with it when the list goes first.
      if (wake) QMetaObject::invokeMethod(this, &TFileProbe::Drain, Qt::QueuedConnection);
    }
  }
}

void TFileProbe::Drain() {
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    TReady ready;
    {
      std::lock_guard<std::mutex> lock(Lock);
      if (Ready.empty()) {
        DrainPending = false;
        return;
      }
      if (slice.elapsed() >= kSliceMs) break;
      ready = std::move(Ready.front());
      Ready.pop_front();
      --Outstanding;
    }
    ready.Deliver(*ready.Result, ready.Position, ready.Last);
  }
  // More is ready: the rest comes after the loop has turned.
  QTimer::singleShot(0, this, &TFileProbe::Drain);
}

}  // namespace zephrion
