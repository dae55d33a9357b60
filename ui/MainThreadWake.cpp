#include "ui/MainThreadWake.h"

#include <QMetaObject>

#include "media/MainThread.h"

namespace zephrion {

TMainThreadWake::TMainThreadWake(QObject* parent) : QObject(parent) {
  SetMainThread();
  SetMainThreadWakeup([this] {
    if (Pending.exchange(true)) return;
    QMetaObject::invokeMethod(this, &TMainThreadWake::Serve, Qt::QueuedConnection);
  });
  // Calls queued before the loop was woken for them.
  QMetaObject::invokeMethod(this, &TMainThreadWake::Serve, Qt::QueuedConnection);
}

TMainThreadWake::~TMainThreadWake() {
  SetMainThreadWakeup({});
  CheckSynchronize();
}

void TMainThreadWake::Serve() {
  // Cleared before serving: a call queued while the queue is served posts a new wake-up.
  Pending = false;
  CheckSynchronize();
}

}  // namespace zephrion
