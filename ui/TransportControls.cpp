#include "ui/TransportControls.h"

#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "play/FFPlayer.h"
#include "ui/TrackBar.h"

namespace zephrion {
namespace {

// How often a seek that waits for the one before it looks again.
constexpr int kSeekRetryMs = 10;

}  // namespace

TTransportControls::TTransportControls(const TControls& controls, std::function<TFFPlayer*()> player, QObject* parent)
    : QObject(parent), Controls(controls), Player(std::move(player)) {
  connect(Controls.Mute, &QToolButton::clicked, this, &TTransportControls::ToggleMute);
  connect(Controls.Volume, &QSlider::valueChanged, this, [this](int value) {
    if (TFFPlayer* player = Player()) player->SetAudioVolume(value);
  });
  connect(Controls.Track, &QSlider::valueChanged, this, &TTransportControls::TrackChanged);
  // The playback pauses while the thumb is dragged.
  connect(Controls.Track, &QSlider::sliderPressed, this, [this] {
    if (TFFPlayer* player = Player()) player->TogglePause();
  });
  // Dragging shows the key pictures on the way; the release seeks exactly to where the thumb stopped.
  connect(Controls.Track, &QSlider::sliderReleased, this, [this] {
    TFFPlayer* player = Player();
    if (player == nullptr) return;
    player->TogglePause();
    if (Controls.Track->maximum() > 0) SeekWhenFree(Duration * Controls.Track->value() / Controls.Track->maximum());
  });
  SeekRetry.setSingleShot(true);
  SeekRetry.setInterval(kSeekRetryMs);
  connect(&SeekRetry, &QTimer::timeout, this, [this] { SeekWhenFree(PendingSeek); });
}

void TTransportControls::SeekWhenFree(int64_t position) {
  TFFPlayer* player = Player();
  if (player == nullptr || !player->Playing()) return;
  // The player ignores a seek while another is still under way (a preview of the drag): this one waits.
  if (player->Seeking()) {
    PendingSeek = position;
    SeekRetry.start();
    return;
  }
  player->Seek(position);
}

void TTransportControls::Opened(int64_t duration, int tickInterval) {
  Duration = duration;
  Controls.Duration->setText(ShortTimeText(duration));
  Controls.Time->setText("00:00:00");
  TTrackBar* track = Controls.Track;
  track->setTickInterval(tickInterval);
  track->setMaximum(std::max(1, track->width()));
  track->SetSelection(0, 0);
  track->setVisible(duration > 0);
  ResetTrack();
}

bool TTransportControls::PositionChanged(int64_t pts) {
  Controls.Time->setText(ShortTimeText(pts));
  // The bar follows the playback, except while the user holds its thumb; a move made here is no seek.
  if (pts >= 0 && Duration > 0 && !Controls.Track->isSliderDown()) {
    IgnoreTrackChange = true;
    Controls.Track->setValue(static_cast<int>(static_cast<int64_t>(Controls.Track->maximum()) * pts / Duration));
    IgnoreTrackChange = false;
  }
  return Controls.Time->text() == Controls.Duration->text();
}

void TTransportControls::TrackChanged(int position) {
  // A move the playback made itself is not a seek.
  if (IgnoreTrackChange) return;
  TFFPlayer* player = Player();
  if (player == nullptr || Controls.Track->maximum() <= 0) return;
  const int64_t target = Duration * position / Controls.Track->maximum();
  if (Controls.Track->isSliderDown()) {
    player->Seek(target, sfKeyFrame);
  } else {
    SeekRetry.stop();
    SeekWhenFree(target);
  }
}

void TTransportControls::ResetTrack() {
  IgnoreTrackChange = true;
  Controls.Track->setValue(0);
  IgnoreTrackChange = false;
}

void TTransportControls::ResetTimes() {
  Controls.Time->setText("00:00:00");
  Controls.Duration->setText("00:00:00");
}

void TTransportControls::Rewind() {
  ResetTrack();
  SetPlayGlyph(true);
}

bool TTransportControls::Idle() const { return Controls.Track->value() == 0 && !Controls.Stop->isEnabled(); }

bool TTransportControls::TogglePause() {
  TFFPlayer* player = Player();
  if (player == nullptr) return false;
  player->TogglePause();
  SetPlayGlyph(!ShowsPlay);
  return true;
}

void TTransportControls::ToggleMute() {
  TFFPlayer* player = Player();
  if (player == nullptr) return;
  const bool muted = player->GetMute();
  Controls.Mute->setIcon(
      Controls.Mute->style()->standardIcon(muted ? QStyle::SP_MediaVolume : QStyle::SP_MediaVolumeMuted));
  Controls.Volume->setEnabled(muted);
  player->SetMute(!muted);
}

void TTransportControls::SetPlayGlyph(bool play) {
  ShowsPlay = play;
  Controls.PlayPause->setIcon(
      Controls.PlayPause->style()->standardIcon(play ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
}

}  // namespace zephrion
