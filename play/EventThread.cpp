// The event thread: delivers the queued position and state notifications, on the main thread when the
// player says so, and ends after psStop (or the end entry when nobody listens to states).
#include <memory>

#include "media/MainThread.h"
#include "play/PlayerEngine.h"

namespace zephrion {
namespace {

// Counts the deliveries running on the main thread, also when a handler throws.
class TDeliveryScope {
 public:
  explicit TDeliveryScope(std::atomic<int>& depth) : Depth(depth), Counted(IsMainThread()) {
    if (Counted) ++Depth;
  }
  ~TDeliveryScope() {
    if (Counted) --Depth;
  }
  TDeliveryScope(const TDeliveryScope&) = delete;
  TDeliveryScope& operator=(const TDeliveryScope&) = delete;

 private:
  std::atomic<int>& Depth;
  bool Counted;
};

}  // namespace

void TPlayerEngine::StartEventThread() {
  EndEventThread();
  Notifications.Clear();
  EventThreadTerminated = false;
  EventThread.Start([this, inMainThread = Settings.TriggerEventInMainThread] {
    const auto body = [this, inMainThread] {
      ProbeThread("event");
      EventThreadBody(inMainThread);
    };
    // A failure ends the playback; the thread then delivers on, or the end (psStop) would never be heard.
    if (!RunGuarded("event", body)) RunGuarded("event", body);
  });
}

void TPlayerEngine::EndEventThread() {
  EventThreadTerminated = true;
  Notifications.EventAvailable().Set();
  if (DeliveryDepth > 0 || EventThread.IsCurrent()) {
    // Called from inside one of this thread's deliveries: it ends once the handler returns.
    EndedEventThreads.push_back(std::move(EventThread));
    return;
  }
  EventThread.Join();
  for (TPumpedThread& ended : EndedEventThreads) ended.Join();
  EndedEventThreads.clear();
}

void TPlayerEngine::EventThreadBody(bool inMainThread) {
  // Set while no delivery handed to the main thread is waiting or running. The next entry is taken only
  // after it, so that entries still merge in the queue while the main thread is busy, and the thread ends
  // only after it; the hand-over itself does not wait, which saves this thread a wake-up per entry.
  const auto delivered = std::make_shared<TEvent>(true);
  while (!EventThreadTerminated) {
    // Ending the thread sets the event too.
    Notifications.EventAvailable().Wait();
    if (EventThreadTerminated) break;
    delivered->Wait();
    if (const std::optional<TPlayerNotification> entry = Notifications.Pop()) {
      if (entry->Kind == nkEndEventThread) break;
      if (entry->Kind == nkPosition) Status.CurrentPosition = entry->Position;
      const TPlayerNotification notification = *entry;
      // The handler is looked up when the call runs: one cleared meanwhile (destruction) is not called.
      const auto deliver = [this, notification] {
        TDeliveryScope scope(DeliveryDepth);
        if (notification.Kind == nkPosition) {
          TPlayerPositionEvent handler = Handlers.Get(&TPlayerEventHandlers::OnPosition);
          if (handler) handler(&Player, notification.Position);
        } else if (notification.Kind == nkWindowClose) {
          TPlayerWindowCloseEvent handler = Handlers.Get(&TPlayerEventHandlers::OnWindowClose);
          if (handler) handler(&Player);
        } else {
          TPlayerStateEvent handler = Handlers.Get(&TPlayerEventHandlers::OnState);
          if (handler) handler(&Player, notification.State);
        }
      };
      // A handler's exception is the handler's; the thread keeps delivering.
      if (inMainThread) {
        delivered->Reset();
        PostToMainThread([deliver, delivered] {
          try {
            deliver();
          } catch (...) {
          }
          delivered->Set();
        });
      } else {
        try {
          deliver();
        } catch (...) {
        }
      }
      if (entry->Kind == nkState && entry->State == psStop) break;
    }
  }
  delivered->Wait();
  EventThreadTerminated = true;
}

}  // namespace zephrion
