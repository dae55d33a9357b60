// The refresh timing: the refresh thread posts a refresh to the play thread when the next queued picture
// is due, and the refresh shows it there (dropping late ones) and moves the position on.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "play/PlayerEngine.h"

namespace zephrion {
namespace {

std::chrono::steady_clock::time_point ClockPoint(double seconds) {
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(std::llround(seconds * 1000000.0)));
}

// The longest the refresh thread waits without being woken when it has nothing to wait for.
constexpr int kRefreshFallbackMs = 100;

}  // namespace

void TPlayerEngine::RefreshThreadBody(TPlaybackState* state) {
  TPlaybackState& is = *state;
  uint64_t posted = 0;  // serial of the newest picture a refresh was posted for
  // Refreshes are one period apart at least: pictures that are all due at once (the video catching up with
  // the sound) go at the period's pace, most of them dropped.
  double nextAllowed = 0;
  while (!is.AbortRequest) {
    if (!is.HasVideo) {
      // The audio visualisation (and the position) has a period of its own.
      is.RefreshWake.Reset();
      if (!is.Refresh.exchange(true)) PlayEvents.Push({peRefresh});
      if (!is.AbortRequest)
        is.RefreshWake.WaitFor(is.HasAudio && is.ShowAudio != 0 ? playconst::kRdftSpeedMs : playconst::kRefreshMs);
      continue;
    }
    is.RefreshWake.Reset();
    TRefreshPlan plan = PlanRefresh(is, posted);
    plan.Due = std::max(plan.Due, nextAllowed);
    if (plan.Serial != 0 && PlayerNowSeconds() >= plan.Due) {
      if (!is.Refresh.exchange(true)) {
        posted = plan.Serial;
        nextAllowed = PlayerNowSeconds() + playconst::kRefreshMs / 1000.0;
        PlayEvents.Push({peRefresh});
      } else {
        // The play thread is still at the last refresh.
        is.RefreshWake.WaitFor(playconst::kRefreshMs);
      }
      continue;
    }
    if (plan.Serial != 0) {
      is.RefreshWake.WaitUntil(ClockPoint(plan.Due));
    } else if (plan.Tick) {
      if (!is.Refresh.exchange(true)) {
        nextAllowed = PlayerNowSeconds() + playconst::kRefreshMs / 1000.0;
        PlayEvents.Push({peRefresh});
      }
      is.RefreshWake.WaitFor(playconst::kRefreshMs);
    } else {
      is.RefreshWake.WaitFor(kRefreshFallbackMs);
    }
  }
}

TRefreshPlan TPlayerEngine::PlanRefresh(TPlaybackState& is, uint64_t posted) {
  TRefreshPlan plan;
  // A picture the last refresh was posted for is left to it while it is pending; one that it left in the
  // queue (it was not due any more when a seek ended meanwhile) is planned again.
  const bool pending = is.Refresh;
  const bool seeking = is.Seeking();
  std::lock_guard<std::mutex> guard(is.PictQMutex);
  for (int i = 0; i < is.PictQ.Size() && plan.Serial == 0; ++i) {
    const TVideoPicture& vp = is.PictQ.Queued(i);
    if (pending && vp.Serial <= posted) continue;
    plan.Serial = vp.Serial;
    // Seeking, whatever is queued goes at once.
    plan.Due = seeking ? 0 : vp.TargetClock;
  }
  plan.Tick = is.PictQ.Empty() && !is.Paused && !is.Ending().Notified;
  is.RefreshWantsPicture = plan.Serial == 0;
  return plan;
}

void TPlayerEngine::VideoRefreshTimer(TPlaybackState& is, bool advance) {
  if (!is.HasVideo) {
    if (is.HasAudio) {
      VideoDisplay(is);
      UpdatePosition();
    }
    return;
  }
  if (!advance) {
    VideoDisplay(is);
    return;
  }
  bool dropped = false;
  bool shown = false;
  bool wakeRefresh = false;
  // Takes the oldest picture off the queue; when the queue runs empty, a refresh thread waiting for
  // pictures looks again (the position goes on moving without pictures).
  const auto takePicture = [&is, &wakeRefresh] {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    is.PictQ.Pop();
    is.PictQCond.notify_all();
    if (is.PictQ.Empty()) wakeRefresh = std::exchange(is.RefreshWantsPicture, false) || wakeRefresh;
  };
  for (;;) {
    int size;
    int slot;
    double target;
    double nextTarget;
    double pts;
    uint64_t serial;
    {
      std::lock_guard<std::mutex> guard(is.PictQMutex);
      size = is.PictQ.Size();
      slot = is.PictQ.QueuedSlot();
      target = is.PictQ[slot].TargetClock;
      serial = is.PictQ[slot].Serial;
      nextTarget = size > 1 ? is.PictQ.Queued(1).TargetClock : 0;
    }
    if (size == 0) break;
    const bool seeking = is.Seeking();
    const double now = PlayerNowSeconds();
    if (!seeking && now < target) return;
    TVideoPicture& vp = is.PictQ[slot];
    {
      std::lock_guard<std::mutex> overlay(vp.OverlayLock);
      pts = vp.PTS;
      is.VideoCurrentPos = vp.Pos;
    }
    is.PictureClock.Set(pts, now);
    if (size <= 1) nextTarget = target + is.VideoClock - pts;
    const bool late = (now > nextTarget && !is.IsCapture) || seeking;
    if (late) {
      is.SkipFrames = is.SkipFrames * (1.0 + playconst::kFrameSkipFactor);
      // Paused, no picture follows the last one in the queue: it is shown however late it is (a loaded
      // machine may have let the first pictures of a paused start fall behind the clock).
      const bool lastWhilePaused = size <= 1 && is.Paused;
      if (size > 1 || (now > nextTarget + playconst::kLatePictureGrace && !lastWhilePaused) || seeking) {
        takePicture();
        dropped = true;
        CountDropped();
        continue;
      }
    }
    if (is.HasSubtitle) ExpireSubtitles(is, pts);
    if (!Video->HasSurface()) VideoOpen(is, false);
    DrawPicture(is, slot, true);
    KeepShownPicture(is, slot);
    CountShown(pts);
    is.LastShownSlot = slot;
    is.ShownSerial = serial;
    takePicture();
    shown = true;
    break;
  }
  if (wakeRefresh) is.RefreshWake.Set();
  // The position follows the picture on the screen, also while late ones are dropped to catch up.
  if (!dropped || shown) UpdatePosition();
}

}  // namespace zephrion
