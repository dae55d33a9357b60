// Notification queue of the player.
#include "play/Notifications.h"

namespace zephrion {

void TNotificationQueue::Push(const TPlayerNotification& entry) {
  {
    std::lock_guard<std::mutex> guard(Lock);
    // Adding the capacity first keeps the index from going negative: a WriteIndex of 0 gives 9.
    const int newest = (WriteIndex + kCapacity - 1) % kCapacity;
    // Only the newest entry is compared, so kinds A, B, A stay three entries and their order is
    // kept.
    if (Count > 0 && Entries[newest].Kind == entry.Kind) {
      Entries[newest] = entry;
    } else {
      if (Count == kCapacity) {
        // In a full queue both indices are equal, so the slot freed here is the one written next.
        ReadIndex = (ReadIndex + 1) % kCapacity;  // the oldest entry is lost
        --Count;
      }
      Entries[WriteIndex] = entry;
      WriteIndex = (WriteIndex + 1) % kCapacity;
      ++Count;
    }
  }
  Available.Set();
}

std::optional<TPlayerNotification> TNotificationQueue::Pop() {
  std::lock_guard<std::mutex> guard(Lock);
  if (Count == 0) {
    // Push sets the event after releasing the lock, so it may still be set when the queue is
    // already empty; resetting it here stops a waiter from waking for nothing again.
    Available.Reset();
    return std::nullopt;
  }
  const TPlayerNotification entry = Entries[ReadIndex];
  ReadIndex = (ReadIndex + 1) % kCapacity;
  if (--Count == 0) Available.Reset();
  return entry;
}

void TNotificationQueue::Clear() {
  std::lock_guard<std::mutex> guard(Lock);
  ReadIndex = WriteIndex = Count = 0;
  Available.Reset();
}

}  // namespace zephrion
