// The play thread: owns the display. It handles the player's display events (picture allocation,
// refresh, redraw, quit) and the window's own events under the player mutex, which a forced stop takes too.
#include <algorithm>
#include <cmath>
#include <limits>

#include "media/FFLog.h"
#include "play/PlayerEngine.h"

namespace zephrion {
namespace {

// The window is asked for its events at most every 20 ms (each ask is a round through the window system)
// and at least every 40 ms, or at the refresh of a picture due up to 5 ms after that.
constexpr double kPollGap = playconst::kRdftSpeedMs / 1000.0;
constexpr double kLongestPollGap = 2 * kPollGap;
constexpr double kRefreshWindow = 0.005;
// How long after its picture's time the refresh is waited for before the window is asked all the same.
constexpr double kRefreshSlack = 0.002;

// The time of the next picture to show (0: none, or the queue is being emptied for a seek).
double NextPictureDue(TPlaybackState& is) {
  if (!is.HasVideo || is.Seeking()) return 0;
  std::lock_guard<std::mutex> guard(is.PictQMutex);
  return is.PictQ.Empty() ? 0 : is.PictQ.Queued().TargetClock;
}

// Milliseconds from Now until At (-1: no time-out).
int MillisecondsUntil(double at, double now) {
  if (at == std::numeric_limits<double>::infinity()) return -1;
  return std::max(1, static_cast<int>(std::ceil((at - now) * 1000.0)));
}

}  // namespace

void TPlayerEngine::PlayThreadBody() {
  const bool ran = RunGuarded("play", [this] { HandlePlayEvents(); });
  // Whatever failed, the playback ends here and psStop is posted.
  RunGuarded("play", [this, ran] {
    if (!ran) {
      std::lock_guard<TWaitableLock> guard(PlayerMutex);
      DoExit();
    }
    Video->CloseSurface();
    PostState(psStop);
  });
  PlayThreadDone.Set();
}

void TPlayerEngine::HandlePlayEvents() {
  PostState(psPlay);
  {
    std::lock_guard<TWaitableLock> guard(PlayerMutex);
    if (TPlaybackState* is = Current) {
      if (!Settings.DisableDisplay) VideoOpen(*is, false);
      // A file that was played out before psPlay (a picture that does not decode, a stream cut short)
      // reports its end now: nothing else would.
      is->ChangeEnd([](TEndState& end) { end.PlayPosted = true; });
      ReportEndWhenShown(*is);
    }
  }
  // The sound starts with the first picture (or at once without video, or after a second at the latest):
  // a decoder that takes its time at the start does not leave the pictures behind the sound.
  bool soundStarted = false;
  const double soundDeadline = PlayerNowSeconds() + 1.0;
  std::vector<TWindowEvent> windowEvents;
  double lastPoll = 0;
  int waitMs = 0;
  for (;;) {
    const std::optional<TPlayEventEntry> event = PlayEvents.WaitPop(waitMs);
    std::lock_guard<TWaitableLock> guard(PlayerMutex);
    TPlaybackState* is = Current;
    if (is == nullptr) break;
    if (!soundStarted && is->HasAudio) {
      bool pictureReady = !is->HasVideo || is->Ending().VideoEnded || PlayerNowSeconds() >= soundDeadline;
      if (!pictureReady) {
        std::lock_guard<std::mutex> queue(is->PictQMutex);
        pictureReady = !is->PictQ.Empty();
      }
      if (pictureReady) {
        Audio->Play(true);
        soundStarted = true;
      }
    }
    windowEvents.clear();
    if (Video->HasSurface() && PlayerNowSeconds() >= lastPoll + kPollGap) {
      Video->PollEvents(windowEvents);
      lastPoll = PlayerNowSeconds();
    }
    for (const TWindowEvent& windowEvent : windowEvents) {
      switch (windowEvent.Kind) {
        case weCloseRequest: {
          // A host window's close is the host's business; closing the player's own window ends playback
          // unless the application takes it over.
          if (WindowHandle != 0) break;
          bool handled = Handlers.Has(&TPlayerEventHandlers::OnWindowClose);
          if (handled) {
            QueueNotification({nkWindowClose, psPlay, 0});
          } else {
            PlayEvents.Push({peQuitRequest});
          }
          break;
        }
        case weResized:
          PlayEvents.Push({peResize, windowEvent.Width, windowEvent.Height});
          break;
        case weExposed:
          PlayEvents.Push({peExpose});
          break;
      }
    }
    if (event) {
      switch (event->Kind) {
        case peQuitRequest:
        case peQuit:
          DoExit();
          break;
        case peResize: {
          int width = event->Width;
          int height = event->Height;
          if ((width <= 0 || height <= 0) && !Video->WindowSize(width, height)) break;
          if (WindowHandle == 0) {
            Live.ScreenWidth = width;
            Live.ScreenHeight = height;
          }
          if (Video->HasSurface() && Video->OpenSurface(width, height)) {
            RequestedWidth = Live.ScreenWidth > 0 ? Live.ScreenWidth.load() : RequestedWidth;
            RequestedHeight = Live.ScreenHeight > 0 ? Live.ScreenHeight.load() : RequestedHeight;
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
    if (Current.load() == nullptr) {
      waitMs = 0;
      continue;
    }
    // The next wake-up of its own: the sound's deadline, and the window's next ask unless the refresh of
    // a picture due soon after serves it.
    double wakeAt = soundStarted || !is->HasAudio ? std::numeric_limits<double>::infinity() : soundDeadline;
    if (Video->HasSurface()) {
      double pollBy = lastPoll + kLongestPollGap;
      const double due = NextPictureDue(*is);
      if (due > pollBy && due <= pollBy + kRefreshWindow) pollBy = due + kRefreshSlack;
      wakeAt = std::min(wakeAt, pollBy);
    }
    waitMs = MillisecondsUntil(wakeAt, PlayerNowSeconds());
  }
}

}  // namespace zephrion
