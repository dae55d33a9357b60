// The player's notification queue: ten entries of position and state changes, a newer entry of the same
// kind as the newest one replacing it, the oldest one lost when the queue overflows.
#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "media/Event.h"
#include "play/FFPlayer.h"

namespace zephrion {

class TNotificationQueue {
 public:
  static constexpr int kCapacity = 10;

  void Push(const TPlayerNotification& entry);
  // The oldest entry; EventAvailable is reset when the queue becomes empty.
  std::optional<TPlayerNotification> Pop();
  void Clear();
  TEvent& EventAvailable() { return Available; }

 private:
  std::mutex Lock;
  std::array<TPlayerNotification, kCapacity> Entries{};
  int ReadIndex = 0;
  int WriteIndex = 0;
  int Count = 0;
  TEvent Available{false};
};

}  // namespace zephrion
