// The preview frame of the main window: the current item plays in a native video panel with play/pause,
// stop, mute, volume, a position bar with elapsed and total time, an aspect choice and a snapshot. It
// follows the data adapter's current item and writes its messages to the program's log.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/PFTools.h"
#include "model/PfDataAdapter.h"

class QComboBox;
class QLabel;
class QShortcut;
class QSlider;
class QToolButton;

namespace zephrion {

class TFFPlayer;
class TTrackBar;
class TTransportControls;
class TVideoPanel;

class TPlayControlFrm : public QWidget {
  Q_OBJECT
 public:
  // The item observer slot the frame registers in.
  static constexpr int kItemObserverSlot = 1;

  TPlayControlFrm(TPfDataAdapter& adapter, QWidget* parent = nullptr);
  ~TPlayControlFrm() override;

  // False: playback ends and the player is released (before the effects editor opens, at close). True:
  // a new player is made ready.
  void SetPlayerActive(bool active);

  TFFPlayer* Player() const { return FFPlayer.get(); }
  TMediaInfo* CurrentItem() const { return Item; }
  // Saves the current picture as a JPEG in the output folder; the path, or empty with the reason logged.
  // PictureTime (when given) receives the picture's time in microseconds.
  std::string Snapshot(int64_t* pictureTime = nullptr);
  // Where snapshot names come from (16 random letters by default); a name already taken is skipped.
  void SetSnapshotNames(std::function<std::string()> names) { SnapshotName = std::move(names); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreatePlayer();
  void LoadLibraries();
  void ItemChanged(TMediaInfo* item);
  void EnableControls(bool enabled);
  void StartClicked();
  void FileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
  void PositionChanged(int64_t pts);
  void PlayPauseClicked();
  void StopClicked();
  void Stopped();
  void AspectChosen(int index);
  void SeekBy(int64_t microseconds);
  void ToggleOwnWindow();

  TPfDataAdapter& Adapter;
  std::unique_ptr<TFFPlayer> FFPlayer;
  TMediaInfo* Item = nullptr;
  bool InOwnWindow = false;
  std::function<std::string()> SnapshotName = [] { return TPFTools::RandomLetters(16); };

  QLabel* lblPreview;
  QComboBox* cbbScreen;
  TVideoPanel* spnlPlay;
  QToolButton* sbtbtnCanPlay;
  QLabel* lblTime;
  QLabel* lblDuration;
  TTrackBar* strckbrProcess;
  QToolButton* btnPlayPause;
  QToolButton* btnStop;
  QToolButton* btnSilent;
  QSlider* strckbrVolumn;
  QToolButton* btnSnap;
  QShortcut* LeaveOwnWindow;
  TTransportControls* Transport;
};

}  // namespace zephrion
