// The end of a playback whose thread failed (TPlayerEngine::RunGuarded): an exception (a handler's, or a
// library failure thrown as one) ends the playback with an error instead of the process.
#include "media/FFLog.h"
#include "media/FormatText.h"
#include "play/PlayerEngine.h"

namespace zephrion {

void TPlayerEngine::FailPlayback(const char* thread, const char* error) noexcept {
  // Once per playback: the first failure is the one the caller hears of.
  if (PlaybackFailed.exchange(true)) return;
  try {
    LogError(FormatText("%s thread failed: %s", thread, error));
    // The play thread ends the playback and posts psStop.
    PlayEvents.Push({peQuit});
  } catch (...) {
    // Without memory for the line or the event, the stop asks for the end as before.
  }
}

}  // namespace zephrion
