#include "ui/FileProbe.h"

#include <QMetaObject>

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
      const bool last = position + 1 == count;
      // Queued to this object: dropped with it when the list goes first.
      QMetaObject::invokeMethod(
          this,
          [this, result, position, last, deliver = call.Deliver] {
            {
              std::lock_guard<std::mutex> lock(Lock);
              --Outstanding;
            }
            deliver(*result, position, last);
          },
          Qt::QueuedConnection);
    }
  }
}

}  // namespace zephrion
