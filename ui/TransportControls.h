// The transport controls the preview frame and the effects editor share: the play/pause glyph, mute and
// volume, and the position bar with the elapsed and total time, kept in step with the window's player.
// The window lays the controls out and owns them; this keeps their rules: the bar follows the playback
// and a move of the bar by the user seeks (a click lands exactly there; dragging shows key pictures and the
// release seeks exactly), the playback pauses while the thumb is dragged, the mute
// button switches the sound and the volume bar off and on.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class QLabel;
class QSlider;
class QToolButton;

namespace zephrion {

class TFFPlayer;
class TTrackBar;

class TTransportControls : public QObject {
  Q_OBJECT
 public:
  struct TControls {
    TTrackBar* Track = nullptr;
    QToolButton* PlayPause = nullptr;
    QToolButton* Stop = nullptr;
    QToolButton* Mute = nullptr;
    QSlider* Volume = nullptr;
    QLabel* Time = nullptr;      // elapsed
    QLabel* Duration = nullptr;  // total
  };

  // Player: the window's player of the moment (none: the controls do nothing to it).
  TTransportControls(const TControls& controls, std::function<TFFPlayer*()> player, QObject* parent);

  // A file was opened: the total time, the time back at zero, the bar's range over its width (hidden for
  // a file without a duration).
  void Opened(int64_t duration, int tickInterval);
  // The playback reached Pts; true when it is at its end (the window then stops it).
  bool PositionChanged(int64_t pts);
  // The bar back at the start without a seek.
  void ResetTrack();
  // Both time labels back at "00:00:00" (nothing is shown any more).
  void ResetTimes();
  // After a stop: the bar at the start and the play glyph.
  void Rewind();
  // Nothing was played since the last stop: play/pause starts the playback instead.
  bool Idle() const;
  // Pauses or resumes the player and switches the glyph; false without a player.
  bool TogglePause();
  void ToggleMute();
  void SetPlayGlyph(bool play);  // the play glyph (else the pause glyph)
  bool PlayGlyph() const { return ShowsPlay; }
  int64_t MediaDuration() const { return Duration; }

 private:
  void TrackChanged(int position);
  // Seeks exactly to Position (microseconds) now, or as soon as the player's last seek is done.
  void SeekWhenFree(int64_t position);

  TControls Controls;
  std::function<TFFPlayer*()> Player;
  int64_t Duration = 0;
  bool IgnoreTrackChange = false;
  bool ShowsPlay = true;
  QTimer SeekRetry;
  int64_t PendingSeek = 0;
};

}  // namespace zephrion
