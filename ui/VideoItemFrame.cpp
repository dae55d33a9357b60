/*
 * Shows one batch item as a row of columns and reports the user's clicks on it as signals. The
 * row's texts and flags live in members of the frame, while the child widgets in Parts are made
 * later by BuildParts; until then the setters change the members only, and BuildParts shows what
 * they hold. ShowState drives the progress bar, the profile button and the item's Converting flag
 * together. The hover buttons are made when the pointer first enters the row, and the progress bar
 * when a conversion is first shown.
 */
#include "ui/VideoItemFrame.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "batch/ItemSettings.h"
#include "model/PFTools.h"
#include "ui/BitmapImage.h"
#include "ui/CatalogueText.h"
#include "ui/ThumbnailView.h"

namespace zephrion {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

QString ClockText(double seconds) {
  // Rounds to whole seconds before splitting, so the parts always agree: 3725.4 becomes 3725 and
  // reads 01:02:05.
  const auto whole = static_cast<long long>(std::llround(seconds));
  return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

// A column of the row: a fixed-width holder its parts sit in.
QWidget* AddColumn(QHBoxLayout* row, QList<QWidget*>& columns, QWidget* parent) {
  auto* column = new QWidget(parent);
  row->addWidget(column);
  // The place in this list is the column's index, so columns must be added in the order of the lc
  // constants that ApplyColumnWidths uses.
  columns.append(column);
  return column;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const QIcon& icon, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(icon);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  // A click on the button leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// Makes no child widgets: the placeholder texts wait in the members, so a row costs little until
// BuildParts runs.
TVideoItemFrame::TVideoItemFrame(const std::string& itemName, const TRowPictures& pictures, QWidget* parent)
    : QFrame(parent),
      Item(std::make_unique<TBatchItem>()),
      Pictures(pictures),
      FileName(tr("未知")),
      Extension(tr("未知")),
      Length(tr("[未知]")),
      ProfileName(NoProfileText()),
      ProfileHint(tr("选择转换方案")),
      SizeText(tr("未知")),
      State(tr("未转换")) {
  setObjectName(QString::fromStdString(itemName));
  setProperty("listItem", true);
  setProperty("selected", false);
  setFixedHeight(kRowHeight);  // a frame has no border of its own
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::ClickFocus);  // a clicked row gives the list the keyboard (Enter converts)
  Item->Info.ItemName = itemName;
}

TVideoItemFrame::~TVideoItemFrame() = default;

// Makes the child widgets once and fills them from the members; further calls return at once. The
// order of the columns here must match the lc constants, which index both Parts->Columns and the
// row layout.
void TVideoItemFrame::BuildParts() {
  if (Parts != nullptr) return;
  Parts = std::make_unique<TParts>();
  TParts& parts = *Parts;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(0);

  QWidget* preview = AddColumn(row, parts.Columns, this);
  auto* previewLayout = new QHBoxLayout(preview);
  previewLayout->setContentsMargins(4, 0, 4, 0);
  parts.Thumbnail = new TThumbnailView(preview);
  parts.Thumbnail->setObjectName("imgThumb");
  parts.Thumbnail->setToolTip(tr("点击查看媒体信息"));
  parts.Thumbnail->setFixedSize(64, 46);
  previewLayout->addWidget(parts.Thumbnail);

  // A plain column is its label, with the column's margins.
  auto columnLabel = [&](const char* name, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setContentsMargins(4, 0, 4, 0);
    row->addWidget(label);
    parts.Columns.append(label);
    return label;
  };
  parts.FileNameLabel = columnLabel("lblFileName", FileName);
  // Before a file is known the label holds only the placeholder text, which needs no tooltip.
  if (!Item->Info.FileName.empty()) parts.FileNameLabel->setToolTip(FileName);
  parts.ExtLabel = columnLabel("lblExt", Extension);
  parts.LengthLabel = columnLabel("lblLength", Length);

  QWidget* profile = AddColumn(row, parts.Columns, this);
  auto* profileLayout = new QHBoxLayout(profile);
  profileLayout->setContentsMargins(4, 0, 4, 0);
  parts.ProfilePicture = new QToolButton(profile);
  parts.ProfilePicture->setObjectName("imgProfile");
  parts.ProfilePicture->setIcon(Pictures.Profile);
  parts.ProfilePicture->setIconSize(QSize(32, 32));
  parts.ProfilePicture->setAutoRaise(true);
  parts.ProfilePicture->setFocusPolicy(Qt::NoFocus);
  parts.ProfilePicture->setCursor(Qt::PointingHandCursor);
  parts.ProfileLabel = new QLabel(profile);
  parts.ProfileLabel->setObjectName("lblProfile");
  parts.ProfileLabel->setWordWrap(true);
  profileLayout->addWidget(parts.ProfilePicture);
  profileLayout->addWidget(parts.ProfileLabel, 1);

  parts.SizeLabel = columnLabel("lblOutSize", SizeText);

  QWidget* state = AddColumn(row, parts.Columns, this);
  parts.StateLayout = new QHBoxLayout(state);
  parts.StateLayout->setContentsMargins(4, 0, 2, 0);
  parts.StateLayout->setSpacing(2);
  parts.StateColumn = new QVBoxLayout;
  parts.StateColumn->setSpacing(1);
  parts.StateLabel = new QLabel(State, state);
  parts.StateLabel->setObjectName("lblState");
  parts.StateLabel->setToolTip(StateHint);
  parts.StateColumn->addWidget(parts.StateLabel);
  parts.StateLayout->addLayout(parts.StateColumn, 1);
  parts.EffectsButton = SmallButton(state, "btnEffects", Pictures.Effects, tr("编辑特效"));
  parts.StateLayout->addWidget(parts.EffectsButton);
  // The row buttons come to the right of the effects button on hover: their place is kept from the
  // start, so no button moves when the pointer comes.
  parts.ButtonRoom = new QSpacerItem(3 * (parts.EffectsButton->sizeHint().width() + parts.StateLayout->spacing()), 0,
                                     QSizePolicy::Fixed, QSizePolicy::Minimum);
  parts.StateLayout->addItem(parts.ButtonRoom);  // owned by the layout
  row->setStretch(lcState, 1);

  // These calls bring in whatever was set while there were no parts. They come after all the
  // widgets exist, since they write to them without checking each one.
  ShowThumbnail();
  ShowProfile();
  ShowEffectsLook();
  ShowProgress();
  ApplyColumnWidths();

  // A press anywhere on the row selects it: the labels and the thumbnail pass their presses on to the
  // row, the two buttons that act on the item report theirs before they act.
  parts.ProfilePicture->installEventFilter(this);
  parts.EffectsButton->installEventFilter(this);

  connect(parts.EffectsButton, &QToolButton::clicked, this, [this] { emit EffectsRequested(this); });
  connect(parts.Thumbnail, &TThumbnailView::Clicked, this, [this] { emit DetailRequested(this); });
  connect(parts.ProfilePicture, &QToolButton::clicked, this, [this] {
    QToolButton* picture = Parts->ProfilePicture;
    // The point handed over is at the picture's right edge, 18 pixels above its top, in screen
    // coordinates.
    emit ProfilePickerRequested(this, picture->mapToGlobal(QPoint(picture->width(), -18)));
  });
  // Parts made for a row already on screen show at once.
  if (isVisible())
    for (QWidget* column : parts.Columns) column->show();
}

// Replaces the row's item by the probed one and refreshes the texts taken from it. Only the item
// name is carried over from the old item, so settings that ApplyProfile or Restore wrote there go
// with it, and those calls belong after this one.
void TVideoItemFrame::Probe(std::unique_ptr<TBatchItem> item) {
  // Copied before the move, because assigning Item destroys the old item that holds the name.
  const std::string name = Item->Info.ItemName;
  Item = std::move(item);
  Item->Info.ItemName = name;
  FileName = Utf8(Item->Info.FileName);
  Extension = QFileInfo(FileName).suffix();
  // An empty length text leaves the one shown before, at first the placeholder.
  if (!Item->Info.LengthText.empty()) Length = Utf8(Item->Info.LengthText);
  if (Parts == nullptr) return;
  Parts->FileNameLabel->setToolTip(FileName);
  Parts->ExtLabel->setText(Extension);
  Parts->LengthLabel->setText(Length);
  // Sets the file name label as well, shortened to its column.
  ApplyColumnWidths();
  ShowThumbnail();
}

// Shows the item's own thumbnail if it has one, and the music picture for an item with sound but
// no video. In other cases the view stays as it is.
void TVideoItemFrame::ShowThumbnail() {
  if (Parts == nullptr) return;
  if (Item->HasThumbnail) {
    const QImage picture = CopyToImage(Item->Thumbnail);
    // The display size is passed beside the picture, so the view gets the proportions to show
    // apart from the pixel size.
    const TPictureSize shown = Item->ThumbnailDisplaySize();
    Parts->Thumbnail->SetPicture(picture, QSizeF(shown.Width, shown.Height));
  } else if (!Item->Facts.HasVideo() && Item->Facts.HasAudio()) {
    Parts->Thumbnail->SetPicture(Pictures.Music);
  }
}

// A null profile is still passed to the item and the estimate is renewed, but the profile names on
// the row stay as they were.
void TVideoItemFrame::ApplyProfile(TProfile* profile) {
  ApplyProfileToItem(*Item, profile);
  if (profile != nullptr) ShowProfileNames(*profile);
  UpdateEstimate();
}

// Puts saved settings back on the item, then brings the row in line with them: profile names, size
// estimate, effects button and the outcome of the last run. Returns the note that
// RestoreItemSettings gave, if there was one.
std::optional<TBatchText> TVideoItemFrame::Restore(const TJournalItem& saved) {
  const std::optional<TBatchText> note = RestoreItemSettings(*Item, saved);
  if (Item->Info.Profile != nullptr) ShowProfileNames(*Item->Info.Profile);
  UpdateEstimate();
  MarkEffects();
  Run = saved.Run;
  switch (Run.State) {
    case TJournalState::Converted:
      ShowState(TRowState::Finished);
      break;
    case TJournalState::Failed:
      ShowFailure(Utf8(Run.FailureText));
      break;
    case TJournalState::Converting:
      // A conversion recorded as under way is not taken up again: Run goes back to its defaults
      // and the shown state is not changed.
      Run = {};
      break;
    case TJournalState::Waiting:
      break;
  }
  return note;
}

// Keeps the texts in the members first, so they also reach a row whose parts are made later.
void TVideoItemFrame::ShowProfileNames(const TProfile& profile) {
  ProfileHint = CatalogueText(profile.FullName) + "\n" + CatalogueText(profile.Description);
  ProfileName = CatalogueText(profile.FullName);
  ShowProfile();
}

void TVideoItemFrame::ShowProfile() {
  if (Parts == nullptr) return;
  Parts->ProfilePicture->setToolTip(ProfileHint);
  Parts->ProfilePicture->setEnabled(ProfileEnabled);
  Parts->ProfileLabel->setText(ProfileName);
}

// Renews the item's estimate and shows it as text; a negative result stands for an unknown size
// and shows a dash. The call inside needs its namespace, because this method's name hides the free
// function.
void TVideoItemFrame::UpdateEstimate() {
  // A constant quality gives a size nobody knows before the conversion.
  const int64_t estimate = zephrion::UpdateEstimate(*Item);
  SizeText = estimate < 0 ? QStringLiteral("—") : Utf8(TPFTools::FormatSize(estimate));
  if (Parts != nullptr) Parts->SizeLabel->setText(SizeText);
}

void TVideoItemFrame::ShowFailure(const QString& reason) {
  // Set before ShowState, which keeps the hint for a failure only and copies it to the tooltip.
  StateHint = reason;
  ShowState(TRowState::Failed);
}

// Moves the row to a new state. The members and the item's flags change first, so a row without
// parts is kept right too; the widgets follow at the end. Percent, fps and secondsLeft count only
// for Converting. Paused and Resumed change nothing but the text and the hint, so the bar, the
// percent and the locked profile button stay as they were.
void TVideoItemFrame::ShowState(TRowState state, int percent, int fps, double secondsLeft) {
  if (state != TRowState::Failed) StateHint.clear();
  switch (state) {
    case TRowState::Finished:
      State = tr("转换完成");
      ProgressShown = false;
      ProgressPercent = 100;
      ProfileEnabled = true;
      Item->Info.Converting = false;
      break;
    case TRowState::Converting:
      State = tr("转换中...");
      // Values outside the bar's range are cut off: 120 counts as 100 and -5 as 0.
      ProgressPercent = std::clamp(percent, 0, 100);
      // A negative frame rate or time left means unknown and gives an empty text, which the
      // progress texts then leave out.
      ProgressFps = fps >= 0 ? tr("%1 帧/秒").arg(fps) : QString();
      ProgressLeft = secondsLeft >= 0 ? tr("剩余 %1").arg(ClockText(secondsLeft)) : QString();
      ProgressShown = true;
      // Lets ShowProgress make the bar. Nothing here resets it, so later states can still update
      // and hide that bar.
      ProgressMade = true;
      ProfileEnabled = false;
      Item->Info.Converting = true;
      // The pointer may be on the row when the conversion starts; without this the delete button
      // would stay within reach.
      ShowRowButtons(false);
      break;
    case TRowState::Paused:
      State = tr("暂停中");
      break;
    case TRowState::Resumed:
      State = tr("转换中...");
      break;
    case TRowState::Stopped:
    case TRowState::Failed:
      State = state == TRowState::Failed ? tr("转换失败") : tr("已终止");
      ProgressShown = false;
      ProgressPercent = 0;
      ProfileEnabled = true;
      Item->Info.Converting = false;
      // The request ends with the run it was made for.
      Item->Info.StopRequested = false;
      break;
    case TRowState::Stopping:
      State = tr("正在终止...");
      // Only the bar goes away here: Converting stays set and the profile stays locked until the
      // Stopped, Failed or Finished state arrives.
      ProgressShown = false;
      ProgressPercent = 0;
      break;
    case TRowState::Waiting:
      // Part of the run but not started yet: it cannot be edited or removed meanwhile.
      State = tr("等待中");
      ProfileEnabled = false;
      Item->Info.Converting = true;
      ShowRowButtons(false);
      break;
  }
  if (Parts == nullptr) return;
  Parts->StateLabel->setText(State);
  Parts->StateLabel->setToolTip(StateHint);
  Parts->ProfilePicture->setEnabled(ProfileEnabled);
  ShowProgress();
}

// Brings the bar in line with the members and makes it on the first call after a conversion was
// shown. Rows that never converted have no bar.
void TVideoItemFrame::ShowProgress() {
  if (Parts == nullptr || !ProgressMade) return;
  if (Parts->Progress == nullptr) {
    Parts->Progress = new QProgressBar(Parts->StateLabel->parentWidget());
    Parts->Progress->setObjectName("pbProgress");
    Parts->Progress->setRange(0, 100);
    Parts->Progress->setTextVisible(true);
    Parts->Progress->setMaximumHeight(16);
    Parts->StateColumn->addWidget(Parts->Progress);
    Parts->Progress->installEventFilter(this);  // its text follows its width
  }
  Parts->Progress->setValue(ProgressPercent);
  // The format depends on the bar's width, so it is worked out again here and whenever the bar is
  // resized.
  Parts->Progress->setFormat(FittingProgressFormat(*Parts->Progress));
  Parts->Progress->setToolTip(ProgressShown ? FullProgressText() : QString());
  Parts->Progress->setVisible(ProgressShown);
}

QString TVideoItemFrame::FullProgressText() const {
  QStringList parts{QString::number(ProgressPercent) + "%"};
  for (const QString& part : {ProgressFps, ProgressLeft})
    if (!part.isEmpty()) parts << part;
  return parts.join("  ");
}

// The bar shows as much as fits its width: percent, frame rate and time left; without the frame rate;
// the percent alone. The tooltip always has all of it.
QString TVideoItemFrame::FittingProgressFormat(const QProgressBar& bar) const {
  // The placeholder that QProgressBar replaces by the percentage itself.
  const QString percent = QStringLiteral("%p%");
  QStringList candidates;
  if (!ProgressFps.isEmpty() && !ProgressLeft.isEmpty())
    candidates << percent + "  " + ProgressFps + "  " + ProgressLeft;
  if (!ProgressLeft.isEmpty()) candidates << percent + "  " + ProgressLeft;
  if (!ProgressFps.isEmpty()) candidates << percent + "  " + ProgressFps;
  // The room is the contents width less the frame on both sides and 6 pixels of air: 200 wide with
  // a frame of 1 leaves 192. A full text of 210 is then passed over, and one of 150 without the
  // frame rate is taken.
  const int room =
      bar.contentsRect().width() - 2 * bar.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &bar) - 6;
  for (const QString& format : candidates) {
    QString shown = format;
    // Measured with the real number in place of the placeholder, but the format with the
    // placeholder is what is returned.
    shown.replace(percent, QString::number(ProgressPercent) + "%");
    if (bar.fontMetrics().horizontalAdvance(shown) <= room) return format;
  }
  return percent;
}

// The row counts as having effects when at least one of clip, crop, watermark or subtitles is set.
// It must be called again after the item's settings change, since the flag is a copy.
void TVideoItemFrame::MarkEffects() {
  const TMediaInfo& info = Item->Info;
  HasEffectsLook = info.Clip || info.Crop || info.Watermark || info.Subtitles.Mode != TSubtitleMode::None;
  ShowEffectsLook();
}

void TVideoItemFrame::ShowEffectsLook() {
  if (Parts == nullptr) return;
  Parts->EffectsButton->setIcon(HasEffectsLook ? Pictures.EffectsSet : Pictures.Effects);
  Parts->EffectsButton->setToolTip(HasEffectsLook ? tr("查看特效") : tr("编辑特效"));
  Parts->EffectsButton->setProperty("imageIndex", HasEffectsLook ? 6 : 7);
}

void TVideoItemFrame::SetSelectedLook(bool selected) {
  Selected = selected;
  setProperty("selected", selected);
  // A style sheet rule that tests the "selected" property is not applied anew when the property
  // changes; taking the style off and putting it on again makes it look.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

// The widths are kept even without parts, and BuildParts applies them later.
void TVideoItemFrame::SetColumnWidths(const TColumnWidths& widths) {
  Widths = widths;
  ApplyColumnWidths();
}

// Gives the columns their widths and shortens the file name to fit. The state column gets only a
// minimum, so the layout can stretch it.
void TVideoItemFrame::ApplyColumnWidths() {
  if (Parts == nullptr) return;
  // The state column takes what is left of the row.
  for (int i = 0; i < lcCount && i < Parts->Columns.size(); ++i) {
    if (i == lcState)
      Parts->Columns[i]->setMinimumWidth(kStateColumnMinimum);
    else
      Parts->Columns[i]->setFixedWidth(Widths[i]);
  }
  // The 8 pixels are the label's left and right margins of 4 each: a column of 200 leaves 192 for
  // the text. The name is cut in the middle, which keeps its beginning and its extension in view,
  // and always from the full FileName, so a wider column brings the text back.
  const int room = Widths[lcFileName] - 8;
  Parts->FileNameLabel->setText(Parts->FileNameLabel->fontMetrics().elidedText(FileName, Qt::ElideMiddle, room));
}

// The width the profile column needs beside its text: margins, picture and the gap between them.
// With margins of 4 and 4, a picture of 40 and a gap of 6 that is 54. Returns -1 while there are
// no parts to measure.
int TVideoItemFrame::ProfileColumnExtras() const {
  if (Parts == nullptr) return -1;
  const QLayout* layout = Parts->ProfileLabel->parentWidget()->layout();
  const QMargins margins = layout->contentsMargins();
  return margins.left() + margins.right() + Parts->ProfilePicture->sizeHint().width() + std::max(0, layout->spacing());
}

// Watches the progress bar and the two buttons for the row. It only looks on: the resize returns
// false and the press goes to the base class, so the watched widget still gets its event and a
// button's click follows after Pressed.
bool TVideoItemFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && Parts != nullptr && watched == Parts->Progress) {
    Parts->Progress->setFormat(FittingProgressFormat(*Parts->Progress));
    return false;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton || press->button() == Qt::RightButton) emit Pressed(this, press->modifiers());
  }
  return QFrame::eventFilter(watched, event);
}

void TVideoItemFrame::mousePressEvent(QMouseEvent* event) {
  // Reports a press of any button, so a right click selects the row before its context menu opens.
  emit Pressed(this, event->modifiers());
  QFrame::mousePressEvent(event);
}

void TVideoItemFrame::contextMenuEvent(QContextMenuEvent* event) {
  auto* menu = new QMenu(this);
  menu->setObjectName("pmnItem");
  // popup() returns at once while the menu stays open, so the menu lives on the heap and deletes
  // itself when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* subtitle = menu->addAction(tr("添加字幕文件..."));
  subtitle->setObjectName("actAddSubtitle");
  connect(subtitle, &QAction::triggered, this, [this] { emit SubtitleFileRequested(this); });
  menu->popup(event->globalPos());
}

// The move buttons show on each visit of the pointer, the delete button only while the item is
// neither converting nor waiting for its turn.
void TVideoItemFrame::enterEvent(QEnterEvent* event) {
  // Also builds the parts if need be, so Parts and the three buttons can be used without a check
  // below.
  MakeRowButtons();
  Parts->UpButton->show();
  Parts->DownButton->show();
  Parts->DeleteButton->setVisible(!ProgressVisible() && !Item->Info.Converting);
  QFrame::enterEvent(event);
}

void TVideoItemFrame::leaveEvent(QEvent* event) {
  ShowRowButtons(false);
  QFrame::leaveEvent(event);
}

void TVideoItemFrame::ShowRowButtons(bool show) {
  // The three buttons are made together, so testing one of them is enough.
  if (Parts == nullptr || Parts->DeleteButton == nullptr) return;
  for (QToolButton* button : {Parts->DeleteButton, Parts->UpButton, Parts->DownButton}) button->setVisible(show);
}

void TVideoItemFrame::MakeRowButtons() {
  // Made when the pointer first comes by: most rows never need them.
  BuildParts();
  TParts& parts = *Parts;
  if (parts.DeleteButton != nullptr) return;
  QWidget* state = parts.StateLabel->parentWidget();
  parts.DeleteButton = SmallButton(state, "btnDelete", Pictures.Delete, tr("移除"));
  parts.UpButton = SmallButton(state, "btnUp", Pictures.Up, tr("上移"));
  parts.DownButton = SmallButton(state, "btnDown", Pictures.Down, tr("下移"));
  // removeItem only takes the spacer out of the layout and hands it back to the caller, so it is
  // deleted here. The buttons then fill the room it held: with buttons 22 wide and a spacing of 2,
  // that is 3 * 24 = 72 pixels.
  parts.StateLayout->removeItem(parts.ButtonRoom);
  delete parts.ButtonRoom;
  parts.ButtonRoom = nullptr;
  for (QToolButton* button : {parts.DeleteButton, parts.UpButton, parts.DownButton}) {
    QSizePolicy keepsPlace = button->sizePolicy();
    // A hidden button keeps its room in the layout, so showing and hiding it moves nothing else in
    // the row.
    keepsPlace.setRetainSizeWhenHidden(true);
    button->setSizePolicy(keepsPlace);
    parts.StateLayout->addWidget(button);
    button->hide();
  }
  connect(parts.DeleteButton, &QToolButton::clicked, this, [this] { emit RemoveRequested(this); });
  connect(parts.UpButton, &QToolButton::clicked, this, [this] { emit MoveUpRequested(this); });
  connect(parts.DownButton, &QToolButton::clicked, this, [this] { emit MoveDownRequested(this); });
}

}  // namespace zephrion
