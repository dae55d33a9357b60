// The play thread: owns the display. It handles the player's display events (picture allocation,
// refresh, redraw, quit) and the window's own events under the player mutex, which a forced stop takes too.
#include <exception>

#include "media/FFLog.h"
#include "play/PlayerEngine.h"

namespace zephrion {

void TPlayerEngine::PlayThreadBody() {
  PostState(psPlay);
  {
    std::lock_guard<std::timed_mutex> guard(PlayerMutex);
    if (TPlaybackState* is = Current) {
      if (!Player.FDisableDisplay) VideoOpen(*is, false);
    }
  }
  // The sound starts with the first picture (or at once without video, or after a second at the latest):
  // a decoder that takes its time at the start does not leave the pictures behind the sound.
  bool soundStarted = false;
  const double soundDeadline = PlayerNowSeconds() + 1.0;
  std::vector<TWindowEvent> windowEvents;
  double nextPoll = 0;
  try {
    for (;;) {
      const std::optional<TPlayEventEntry> event = PlayEvents.WaitPop(playconst::kRdftSpeedMs);
      std::lock_guard<std::timed_mutex> guard(PlayerMutex);
      TPlaybackState* is = Current;
      if (is == nullptr) break;
      if (!soundStarted && is->HasAudio) {
        bool pictureReady = !is->HasVideo || is->VideoEnded || PlayerNowSeconds() >= soundDeadline;
        if (!pictureReady) {
          std::lock_guard<std::mutex> queue(is->PictQMutex);
          pictureReady = is->PictQSize > 0;
        }
        if (pictureReady) {
          Audio->Play(true);
          soundStarted = true;
        }
      }
      windowEvents.clear();
      // The window is asked for its events every 20 ms, not at every 5 ms refresh: each ask is a round
      // through the window system.
      const double now = PlayerNowSeconds();
      if (Video->HasSurface() && now >= nextPoll) {
        Video->PollEvents(windowEvents);
        nextPoll = now + playconst::kRdftSpeedMs / 1000.0;
      }
      for (const TWindowEvent& windowEvent : windowEvents) {
        switch (windowEvent.Kind) {
          case weCloseRequest:
            // A host window's close is the host's business; closing the player's own window ends playback.
            if (Player.FWindowHandle == 0) PlayEvents.Push({peQuitRequest});
            break;
          case weResized:
            PlayEvents.Push({peResize, windowEvent.Width, windowEvent.Height});
            break;
          case weExposed:
            PlayEvents.Push({peExpose});
            break;
        }
      }
      if (!event) continue;
      switch (event->Kind) {
        case peQuitRequest:
        case peQuit:
          DoExit();
          break;
        case peResize: {
          int width = event->Width;
          int height = event->Height;
          if ((width <= 0 || height <= 0) && !Video->WindowSize(width, height)) break;
          if (Player.FWindowHandle == 0) {
            Player.FScreenWidth = width;
            Player.FScreenHeight = height;
          }
          if (Video->HasSurface() && Video->OpenSurface(width, height)) {
            RequestedWidth = Player.FScreenWidth > 0 ? Player.FScreenWidth.load() : RequestedWidth;
            RequestedHeight = Player.FScreenHeight > 0 ? Player.FScreenHeight.load() : RequestedHeight;
            is->Width = width;
            is->Height = height;
          }
          VideoRefreshTimer(*is, false);
          break;
        }
        case peExpose:
          if (is->Paused) {
            VideoRefreshTimer(*is, false);
          } else {
            VideoDisplay(*is);
          }
          break;
        case peAllocPicture:
          VideoOpen(*is, false);
          AllocPicture(*is);
          break;
        case peRefresh:
          VideoRefreshTimer(*is, true);
          is->Refresh = false;
          break;
        case peRedraw:
          VideoOpen(*is, true);
          VideoDisplay(*is);
          break;
      }
    }
  } catch (const std::exception& error) {
    Log(llFatal, std::string("PlayThread Exception: ") + error.what());
    std::lock_guard<std::timed_mutex> guard(PlayerMutex);
    DoExit();
  }
  Video->CloseSurface();
  PostState(psStop);
  PlayThreadDone.Set();
}

}  // namespace zephrion
