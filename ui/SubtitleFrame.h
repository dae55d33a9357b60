// The effects editor's subtitle page: what becomes of the item's subtitles (none, kept as a subtitle
// stream, burnt into the picture), which track (one of the file's, or a subtitle file added to the item),
// and adding or removing that file. Every change is written into the item at once.
#pragma once

#include <QWidget>

#include "model/MediaInfo.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace zephrion {

class TSubtitleFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TSubtitleFrame(QWidget* parent = nullptr);

  // Shows the item's choice (nullptr: nothing to edit).
  void Load(TMediaInfo* item);
  // Back to none, the file's first track and no added file.
  void Reset();
  // The text a track's entry shows: its number, language, codec and kind.
  static QString TrackText(int number, const TSubtitleTrack& track);

 signals:
  // The choice changed (the preview shows the chosen track).
  void ChoiceChanged();

 private:
  void FillTracks();
  void ShowState();
  void ModeChosen(int index);
  void TrackChosen(int index);
  void AddClicked();
  void RemoveClicked();

  TMediaInfo* Item = nullptr;
  bool Filling = false;
  QComboBox* cmbSubtitleMode;
  QComboBox* cmbSubtitleTrack;
  QPushButton* btnAddSubtitle;
  QPushButton* btnRemoveSubtitle;
  QLabel* lblSubtitleNote;
};

}  // namespace zephrion
