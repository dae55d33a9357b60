// The event thread: delivers the queued position and state notifications, on the main thread when the
// player says so, and ends after psStop (or the end entry when nobody listens to states).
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
  EventThread.Start([this] { EventThreadBody(); });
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

void TPlayerEngine::EventThreadBody() {
  while (!EventThreadTerminated) {
    if (const std::optional<TPlayerNotification> entry = Notifications.Pop()) {
      if (entry->Kind == nkEndEventThread) break;
      if (entry->Kind == nkPosition) Player.FCurrentPosition = entry->Position;
      const TPlayerNotification delivered = *entry;
      // The handler is looked up when the call runs: one cleared meanwhile (destruction) is not called.
      const auto deliver = [this, delivered] {
        TDeliveryScope scope(DeliveryDepth);
        if (delivered.Kind == nkPosition) {
          TPlayerPositionEvent handler;
          {
            std::lock_guard<std::mutex> guard(Player.FHandlerLock);
            handler = Player.FOnPosition;
          }
          if (handler) handler(&Player, delivered.Position);
        } else {
          TPlayerStateEvent handler;
          {
            std::lock_guard<std::mutex> guard(Player.FHandlerLock);
            handler = Player.FOnState;
          }
          if (handler) handler(&Player, delivered.State);
        }
      };
      if (Player.FTriggerEventInMainThread) {
        try {
          RunInMainThread(deliver);
        } catch (...) {
          // A handler's exception is the handler's; the thread keeps delivering.
        }
      } else {
        try {
          deliver();
        } catch (...) {
        }
      }
      if (entry->Kind == nkState && entry->State == psStop) break;
      continue;
    }
    // Ending the thread sets the event too.
    if (!EventThreadTerminated) Notifications.EventAvailable().Wait();
  }
  EventThreadTerminated = true;
}

}  // namespace zephrion
