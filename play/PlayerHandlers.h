// The handlers of a player's events: set by the caller, read by the player's threads. Each read takes a
// copy under the lock, so a handler cleared meanwhile (the player's destruction) is not called after.
#pragma once

#include <mutex>

#include "play/FFPlayer.h"

namespace zephrion {

struct TPlayerEventHandlers {
  TPlayerAudioHookEvent OnAudioHook;
  TPlayerFileOpenEvent OnFileOpen;
  TPlayerPositionEvent OnPosition;
  TPlayerStateEvent OnState;
  TPlayerVideoHookEvent OnVideoHook;
  TPlayerWindowCloseEvent OnWindowClose;
};

class TPlayerHandlers {
 public:
  template <typename THandler>
  void Set(THandler TPlayerEventHandlers::*which, THandler handler) {
    std::lock_guard<std::mutex> guard(Lock);
    Handlers.*which = std::move(handler);
  }
  template <typename THandler>
  THandler Get(THandler TPlayerEventHandlers::*which) const {
    std::lock_guard<std::mutex> guard(Lock);
    return Handlers.*which;
  }
  template <typename THandler>
  bool Has(THandler TPlayerEventHandlers::*which) const {
    std::lock_guard<std::mutex> guard(Lock);
    return static_cast<bool>(Handlers.*which);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(Lock);
    Handlers = {};
  }

 private:
  mutable std::mutex Lock;
  TPlayerEventHandlers Handlers;
};

}  // namespace zephrion
