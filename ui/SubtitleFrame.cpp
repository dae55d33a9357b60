/*
 * Edits the subtitle choice of the item last given to Load, which the page points to but does not
 * own; the item must stay alive until another Load. Load fills the track list and then sets the
 * enabled states and the note. The handlers write into the item, refresh the page and emit
 * ChoiceChanged. Because the boxes also signal changes made by code, the Filling flag keeps a
 * refill from being taken for the user's choice.
 */
#include "ui/SubtitleFrame.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "batch/ItemSubtitles.h"
#include "model/SubtitleJob.h"
#include "ui/SubtitleFiles.h"

namespace zephrion {

TSubtitleFrame::TSubtitleFrame(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  cmbSubtitleMode = new QComboBox(this);
  cmbSubtitleMode->setObjectName("cmbSubtitleMode");
  // The entries follow TSubtitleMode's order, as the index is cast to it and back; ShowState also
  // counts on entry 0 being "none".
  cmbSubtitleMode->addItems({tr("不要字幕"), tr("保留字幕"), tr("烧入画面")});
  cmbSubtitleTrack = new QComboBox(this);
  cmbSubtitleTrack->setObjectName("cmbSubtitleTrack");
  cmbSubtitleTrack->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  btnAddSubtitle = new QPushButton(tr("添加字幕文件..."), this);
  btnAddSubtitle->setObjectName("btnAddSubtitle");
  btnRemoveSubtitle = new QPushButton(tr("移除字幕文件"), this);
  btnRemoveSubtitle->setObjectName("btnRemoveSubtitle");
  lblSubtitleNote = new QLabel(this);
  lblSubtitleNote->setObjectName("lblSubtitleNote");
  lblSubtitleNote->setWordWrap(true);
  grid->addWidget(new QLabel(tr("字幕："), this), 0, 0);
  grid->addWidget(cmbSubtitleMode, 0, 1);
  grid->addWidget(new QLabel(tr("字幕轨道："), this), 1, 0);
  grid->addWidget(cmbSubtitleTrack, 1, 1, 1, 3);
  grid->addWidget(btnAddSubtitle, 2, 1);
  grid->addWidget(btnRemoveSubtitle, 2, 2);
  grid->addWidget(lblSubtitleNote, 3, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(4, 1);
  connect(cmbSubtitleMode, &QComboBox::currentIndexChanged, this, &TSubtitleFrame::ModeChosen);
  connect(cmbSubtitleTrack, &QComboBox::currentIndexChanged, this, &TSubtitleFrame::TrackChosen);
  connect(btnAddSubtitle, &QPushButton::clicked, this, &TSubtitleFrame::AddClicked);
  connect(btnRemoveSubtitle, &QPushButton::clicked, this, &TSubtitleFrame::RemoveClicked);
  Load(nullptr);
}

QString TSubtitleFrame::TrackText(int number, const TSubtitleTrack& track) {
  const QString language = track.Language.empty() ? tr("未标语言") : QString::fromStdString(track.Language);
  // The three texts go in with one call, so a percent sign followed by a digit in a language or
  // codec name is not taken for a place to fill.
  return tr("第 %1 条: %2, %3 (%4)")
      .arg(number)
      .arg(language, QString::fromStdString(track.Codec), track.Bitmap ? tr("图形字幕") : tr("文本字幕"));
}

void TSubtitleFrame::Load(TMediaInfo* item) {
  Item = item;
  FillTracks();
  ShowState();
}

// The added file is removed while the item still records it; clearing the choice first would wipe
// that record before RemoveSubtitleFile is given the item.
void TSubtitleFrame::Reset() {
  if (Item == nullptr) return;
  RemoveSubtitleFile(*Item);
  Item->Subtitles = {};
  Load(Item);
  emit ChoiceChanged();
}

// The file's tracks, then the added file; the entry's data is its track number (kAddedSubtitleTrack).
void TSubtitleFrame::FillTracks() {
  // Clearing the box and adding its first entry both change the index. Without the flag,
  // TrackChosen would store track 0 over the item's choice before it is read below.
  Filling = true;
  cmbSubtitleTrack->clear();
  if (Item != nullptr) {
    for (size_t i = 0; i < Item->SubtitleTracks.size(); ++i)
      cmbSubtitleTrack->addItem(TrackText(static_cast<int>(i) + 1, Item->SubtitleTracks[i]), static_cast<int>(i));
    if (Item->Subtitles.HasAddedFile())
      cmbSubtitleTrack->addItem(
          tr("字幕文件: %1").arg(QFileInfo(QString::fromStdString(Item->Subtitles.Added.SourcePath)).fileName()),
          kAddedSubtitleTrack);
    // Selects by track number, not by position: with two tracks and an added file, the file sits
    // at position 2 but carries kAddedSubtitleTrack. A number that is not in the list gives -1 and
    // leaves the box blank.
    cmbSubtitleTrack->setCurrentIndex(cmbSubtitleTrack->findData(Item->Subtitles.Track));
    cmbSubtitleMode->setCurrentIndex(static_cast<int>(Item->Subtitles.Mode));
  }
  Filling = false;
}

void TSubtitleFrame::ShowState() {
  // The filled list stands for "there are subtitles", so FillTracks has to run before this.
  const bool tracks = cmbSubtitleTrack->count() > 0;
  setEnabled(Item != nullptr);
  cmbSubtitleMode->setEnabled(tracks);
  cmbSubtitleTrack->setEnabled(tracks && cmbSubtitleMode->currentIndex() != 0);
  btnRemoveSubtitle->setEnabled(Item != nullptr && Item->Subtitles.HasAddedFile());
  QString note;
  if (Item != nullptr && !tracks) note = tr("此文件没有字幕, 您可以添加字幕文件 (.srt, .ass, .vtt).");
  // This note replaces the one above if both apply. An output format not yet known, an empty
  // OutputExt, gives no warning.
  if (Item != nullptr && Item->Subtitles.Mode == TSubtitleMode::Keep && !Item->OutputExt.empty() &&
      SubtitleCarriageOf(Item->OutputExt) == TSubtitleCarriage::None)
    note = tr("当前输出格式不能保存字幕, 转换时请选择烧入画面或 MKV、MP4 格式.");
  lblSubtitleNote->setText(note);
}

void TSubtitleFrame::ModeChosen(int index) {
  if (Filling || Item == nullptr) return;
  Item->Subtitles.Mode = static_cast<TSubtitleMode>(index);
  ShowState();
  emit ChoiceChanged();
}

// The entry's data holds the track number. An index of -1 means no selection and leaves the item's
// track alone.
void TSubtitleFrame::TrackChosen(int index) {
  if (Filling || Item == nullptr || index < 0) return;
  Item->Subtitles.Track = cmbSubtitleTrack->itemData(index).toInt();
  ShowState();
  emit ChoiceChanged();
}

// A cancelled dialog or a refused file ends here without a signal. After a success the list is
// rebuilt, which brings in the new file's entry.
void TSubtitleFrame::AddClicked() {
  if (Item == nullptr) return;
  const QString path = ChooseSubtitleFile(this);
  if (path.isEmpty() || !AddSubtitleFileToItem(this, *Item, path)) return;
  Load(Item);
  emit ChoiceChanged();
}

// The reload takes the file's entry out of the list and disables this button.
void TSubtitleFrame::RemoveClicked() {
  if (Item == nullptr) return;
  RemoveSubtitleFile(*Item);
  Load(Item);
  emit ChoiceChanged();
}

}  // namespace zephrion
