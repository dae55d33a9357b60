// The position reported to the user (it follows the picture on the screen, or the sound without video)
// and the end of the playback.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "play/PlayerEngine.h"

namespace zephrion {

void TPlayerEngine::UpdatePosition() {
  TPlaybackState* is = Current;
  if (is == nullptr) return;
  // A still has no position to move; once shown it may end.
  if (is->IsImageSequence) {
    ReportEndWhenShown(*is);
    return;
  }
  int64_t position;
  if (is->HasVideo) {
    position = std::llround(GetVideoClock(*is) * 1000000.0) - is->StartTime;
  } else if (is->HasAudio) {
    position = std::llround(GetAudioClock(*is) * 1000000.0) - is->StartTime;
    if (is->AudioDuration > 0 && position >= is->AudioDuration && position < is->FileDuration)
      position = is->FileDuration;
  } else {
    return;
  }
  if (is->HasVideo) position = HoldBackSteps(*is, position);
  const int64_t current = position;
  if (is->FileDuration > 0 && position >= is->FileDuration) {
    position = is->FileDuration;
    if (Status.LastReportedPosition != is->FileDuration) Status.LastReportedPosition = 0;
  }
  const bool hasHandler = Handlers.Has(&TPlayerEventHandlers::OnPosition);
  {
    // Once the end is reported (from the video thread, maybe while this refresh of the last picture
    // was under way) its position is the last one: a seek makes the end reportable again.
    std::lock_guard<std::mutex> guard(is->EndLock);
    if (is->End.Notified) return;
    Status.CurrentPosition = current;
    const int64_t last = Status.LastReportedPosition;
    if (last == AV_NOPTS_VALUE || std::llabs(position - last) > 10000) {
      Status.LastReportedPosition = position;
      if (hasHandler) QueueNotification({nkPosition, psPlay, position});
    }
  }
  ReportEndWhenShown(*is);
}

int64_t TPlayerEngine::HoldBackSteps(TPlaybackState& is, int64_t position) {
  uint64_t flush;
  bool shownSinceFlush;
  {
    std::lock_guard<std::mutex> guard(is.PictQMutex);
    flush = is.PicturesBeforeFlush;
    shownSinceFlush = is.ShownSerial > flush;
  }
  // Until a picture from after the flush is shown, the clock is the old one; the first position after it
  // starts the new floor.
  if (!shownSinceFlush) return position;
  if (is.PositionFloorFlush != flush) {
    is.PositionFloorFlush = flush;
    is.PositionSinceFlush = position;
  }
  is.PositionSinceFlush = std::max(is.PositionSinceFlush, position);
  return is.PositionSinceFlush;
}

// The end is reported once, after psPlay and after the last picture has been shown; a seek makes it
// reportable again.
void TPlayerEngine::ReportEndWhenShown(TPlaybackState& is) {
  bool hasHandler = Handlers.Has(&TPlayerEventHandlers::OnPosition);
  std::unique_lock<std::mutex> queue(is.PictQMutex, std::defer_lock);
  if (is.HasVideo) {
    queue.lock();
    // A still picture stays on the screen until the playback is stopped, unless the player is asked to end
    // it once shown; one that gave out no picture at all has nothing to show and ends like any other file.
    if (is.IsImageSequence && is.PictureSerial > 0 && !Settings.StillEnds) return;
  }
  std::lock_guard<std::mutex> guard(is.EndLock);
  TEndState& end = is.End;
  const bool shownAll = !is.HasVideo || (end.VideoEnded && is.PictQ.Empty());
  if (is.IsCapture || !end.PlayPosted || !end.Drained || !shownAll || end.Notified) return;
  end.Notified = true;
  // The end is the end of the file: the position says so too.
  if (is.FileDuration > 0 && Status.LastReportedPosition != is.FileDuration) {
    Status.CurrentPosition = is.FileDuration;
    Status.LastReportedPosition = is.FileDuration;
    if (hasHandler) QueueNotification({nkPosition, psPlay, is.FileDuration});
  }
  PostState(psEnd);
}

}  // namespace zephrion
