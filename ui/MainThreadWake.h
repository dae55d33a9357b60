// Lets the Qt event loop run the main-thread call queue: whenever a worker queues a call, a queued Qt
// call is posted that runs CheckSynchronize() on the main thread. Create one on the main thread after the
// QApplication; while it lives, events handed to the main thread never wait for anything but the loop.
#pragma once

#include <QObject>
#include <atomic>

namespace zephrion {

class TMainThreadWake : public QObject {
  Q_OBJECT
 public:
  explicit TMainThreadWake(QObject* parent = nullptr);
  ~TMainThreadWake() override;
  TMainThreadWake(const TMainThreadWake&) = delete;
  TMainThreadWake& operator=(const TMainThreadWake&) = delete;

 private:
  void Serve();

  std::atomic<bool> Pending{false};  // a wake-up is on its way: later ones are folded into it
};

}  // namespace zephrion
