// One row of the file list: a 52-pixel strip with the source's thumbnail, name, extension and length,
// the chosen profile, the estimated output size and the conversion state with its progress. It owns the
// item's record and the decoder that probed its file.
//
// A row keeps what it shows as values and makes its parts (labels, buttons, progress line) only when the
// list first brings it into view (BuildParts): a list of hundreds of files costs the main thread the rows
// on screen, not a widget tree per file.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <memory>
#include <optional>

#include "batch/BatchItem.h"
#include "batch/ListJournal.h"
#include "ui/ListColumns.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace zephrion {

class TThumbnailView;

// What the row shows of its conversion.
// The pictures every row shows, made once by the list.
struct TRowPictures {
  QIcon Profile;
  QIcon Effects;     // no effects yet
  QIcon EffectsSet;  // the item has effects
  QIcon Delete;
  QIcon Up;
  QIcon Down;
  QImage Music;  // the thumbnail of files with sound but no pictures
};

enum class TRowState { Finished, Converting, Paused, Resumed, Stopped, Stopping, Waiting, Failed };

class TVideoItemFrame : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 52;

  // Pictures must outlive the row.
  TVideoItemFrame(const std::string& itemName, const TRowPictures& pictures, QWidget* parent = nullptr);
  ~TVideoItemFrame() override;

  TMediaInfo& Info() { return Item->Info; }
  const TMediaInfo& Info() const { return Item->Info; }
  TBatchItem& BatchItem() { return *Item; }

  // Takes the probed item (its record, decoder and first picture) and shows it; a file with sound but
  // no pictures shows the music picture.
  void Probe(std::unique_ptr<TBatchItem> item);
  void ApplyProfile(TProfile* profile);
  // Takes the profile, values, effects and conversion state a journal kept for the item (a conversion
  // that was cut off comes back as not converted) and shows them.
  // The line for the log when a part of what was saved could not come back.
  std::optional<TBatchText> Restore(const TJournalItem& saved);
  void UpdateEstimate();
  // Converting and Paused keep the percent; Fps < 0 and SecondsLeft < 0 leave those parts out.
  void ShowState(TRowState state, int percent = 0, int fps = -1, double secondsLeft = -1);
  // The item could not be converted: the failure state, with Reason as the state's tooltip.
  void ShowFailure(const QString& reason);
  QString StateTip() const { return StateHint; }
  // The profile column's text, and what it says while no profile is chosen.
  QString ProfileText() const { return ProfileName; }
  static QString NoProfileText() { return tr("请选择转换方案"); }
  // What the profile column holds beside its text (margins, the profile picture, the spacing between):
  // -1 until the row's parts are made.
  int ProfileColumnExtras() const;
  // The output-size column's text (the estimate).
  QString OutputSizeText() const { return SizeText; }
  void MarkEffects();
  void SetSelectedLook(bool selected);
  bool SelectedLook() const { return Selected; }
  void SetColumnWidths(const TColumnWidths& widths);

  // Makes the row's parts from what it shows; nothing when they are made already.
  void BuildParts();
  bool PartsBuilt() const { return Parts != nullptr; }

  // The text the state label shows and the progress (for the list's title percent).
  QString StateText() const { return State; }
  // What became of the item's conversion, for the list's journal.
  const TItemRunState& RunState() const { return Run; }
  void SetRunState(TItemRunState run) { Run = std::move(run); }
  bool ProgressVisible() const { return ProgressShown; }
  int Percent() const { return ProgressPercent; }

 signals:
  // Mouse-down anywhere on the row, with the keyboard modifiers held.
  void Pressed(TVideoItemFrame* item, Qt::KeyboardModifiers modifiers);
  void RemoveRequested(TVideoItemFrame* item);
  void MoveUpRequested(TVideoItemFrame* item);
  void MoveDownRequested(TVideoItemFrame* item);
  // The profile picture was clicked: the picker opens with its top-left corner at Position (screen).
  void ProfilePickerRequested(TVideoItemFrame* item, const QPoint& position);
  void DetailRequested(TVideoItemFrame* item);
  void EffectsRequested(TVideoItemFrame* item);
  // "添加字幕文件..." in the row's menu.
  void SubtitleFileRequested(TVideoItemFrame* item);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The widgets of a row in view.
  struct TParts {
    TThumbnailView* Thumbnail = nullptr;
    QLabel* FileNameLabel = nullptr;
    QLabel* ExtLabel = nullptr;
    QLabel* LengthLabel = nullptr;
    QToolButton* ProfilePicture = nullptr;
    QLabel* ProfileLabel = nullptr;
    QLabel* SizeLabel = nullptr;
    QLabel* StateLabel = nullptr;
    QProgressBar* Progress = nullptr;  // made when the row first converts
    QToolButton* EffectsButton = nullptr;
    QToolButton* DeleteButton = nullptr;  // the three hover buttons are made on the first hover
    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;
    QSpacerItem* ButtonRoom = nullptr;  // holds the row buttons' place until they are made
    QHBoxLayout* StateLayout = nullptr;
    QVBoxLayout* StateColumn = nullptr;
    QList<QWidget*> Columns;
  };

  void ShowRowButtons(bool show);
  void MakeRowButtons();
  // The parts show the values below.
  void ShowThumbnail();
  void ShowProfile();
  // The profile column and its picture's hint name the profile.
  void ShowProfileNames(const TProfile& profile);
  void ShowEffectsLook();
  void ShowProgress();
  QString FullProgressText() const;
  QString FittingProgressFormat(const QProgressBar& bar) const;
  void ApplyColumnWidths();

  std::unique_ptr<TBatchItem> Item;
  TItemRunState Run;
  const TRowPictures& Pictures;
  bool Selected = false;
  bool HasEffectsLook = false;

  // What the row shows.
  QString FileName;  // in full; the label elides it to its column
  QString Extension;
  QString Length;
  QString ProfileName;
  QString ProfileHint;
  QString SizeText;
  QString State;
  QString StateHint;  // the state's tooltip (a failure's reason)
  bool ProfileEnabled = true;
  bool ProgressShown = false;
  bool ProgressMade = false;  // the row has converted: its progress line exists once the parts are made
  int ProgressPercent = 0;
  QString ProgressFps;   // "25 帧/秒" while the run reports it
  QString ProgressLeft;  // "剩余 00:00:12" while the run reports it
  TColumnWidths Widths = kDefaultColumnWidths;

  std::unique_ptr<TParts> Parts;
};

}  // namespace zephrion
