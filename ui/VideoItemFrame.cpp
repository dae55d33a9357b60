#include "ui/VideoItemFrame.h"

#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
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
  const auto whole = static_cast<long long>(std::llround(seconds));
  return QString::asprintf("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

// A column of the row: a fixed-width holder its parts sit in.
QWidget* AddColumn(QHBoxLayout* row, QList<QWidget*>& columns, QWidget* parent) {
  auto* column = new QWidget(parent);
  row->addWidget(column);
  columns.append(column);
  return column;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const QIcon& icon, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(icon);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TVideoItemFrame::TVideoItemFrame(const std::string& itemName, const TRowPictures& pictures, QWidget* parent)
    : QFrame(parent), Item(std::make_unique<TBatchItem>()), Pictures(pictures) {
  setObjectName(QString::fromStdString(itemName));
  setProperty("listItem", true);
  setProperty("selected", false);
  setFixedHeight(kRowHeight);
  setFrameShape(QFrame::NoFrame);
  setAttribute(Qt::WA_StyledBackground);
  setFocusPolicy(Qt::ClickFocus);  // a clicked row gives the list the keyboard (Enter converts)
  Item->Info.ItemName = itemName;

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(0);

  QWidget* preview = AddColumn(row, Columns, this);
  auto* previewLayout = new QHBoxLayout(preview);
  previewLayout->setContentsMargins(4, 0, 4, 0);
  Thumbnail = new TThumbnailView(preview);
  Thumbnail->setObjectName("imgThumb");
  Thumbnail->setToolTip(tr("点击查看媒体信息"));
  Thumbnail->setFixedSize(64, 46);
  previewLayout->addWidget(Thumbnail);

  // A plain column is its label, with the column's margins.
  auto columnLabel = [&](const char* name, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setContentsMargins(4, 0, 4, 0);
    row->addWidget(label);
    Columns.append(label);
    return label;
  };
  FileNameLabel = columnLabel("lblFileName", tr("未知"));
  ExtLabel = columnLabel("lblExt", tr("未知"));
  LengthLabel = columnLabel("lblLength", tr("[未知]"));

  QWidget* profile = AddColumn(row, Columns, this);
  auto* profileLayout = new QHBoxLayout(profile);
  profileLayout->setContentsMargins(4, 0, 4, 0);
  ProfilePicture = new QToolButton(profile);
  ProfilePicture->setObjectName("imgProfile");
  ProfilePicture->setIcon(Pictures.Profile);
  ProfilePicture->setIconSize(QSize(32, 32));
  ProfilePicture->setAutoRaise(true);
  ProfilePicture->setFocusPolicy(Qt::NoFocus);
  ProfilePicture->setToolTip(tr("选择转换方案"));
  ProfilePicture->setCursor(Qt::PointingHandCursor);
  ProfileLabel = new QLabel(tr("请选择转换方案"), profile);
  ProfileLabel->setObjectName("lblProfile");
  ProfileLabel->setWordWrap(true);
  profileLayout->addWidget(ProfilePicture);
  profileLayout->addWidget(ProfileLabel, 1);

  SizeLabel = columnLabel("lblOutSize", tr("未知"));

  QWidget* state = AddColumn(row, Columns, this);
  auto* stateLayout = new QHBoxLayout(state);
  stateLayout->setContentsMargins(4, 0, 2, 0);
  stateLayout->setSpacing(2);
  auto* stateColumn = new QVBoxLayout;
  stateColumn->setSpacing(1);
  StateLabel = new QLabel(tr("未转换"), state);
  StateLabel->setObjectName("lblState");
  stateColumn->addWidget(StateLabel);
  stateLayout->addLayout(stateColumn, 1);
  StateColumn = stateColumn;
  EffectsButton = SmallButton(state, "btnEffects", Pictures.Effects, tr("编辑特效"));
  stateLayout->addWidget(EffectsButton);
  StateLayout = stateLayout;
  row->setStretch(lcState, 1);
  SetColumnWidths(kDefaultColumnWidths);

  // A press anywhere on the row selects it: the labels and the thumbnail pass their presses on to the
  // row, the two buttons that act on the item report theirs before they act.
  ProfilePicture->installEventFilter(this);
  EffectsButton->installEventFilter(this);

  connect(EffectsButton, &QToolButton::clicked, this, [this] { emit EffectsRequested(this); });
  connect(Thumbnail, &TThumbnailView::Clicked, this, [this] { emit DetailRequested(this); });
  connect(ProfilePicture, &QToolButton::clicked, this, [this] {
    emit ProfilePickerRequested(this, ProfilePicture->mapToGlobal(QPoint(ProfilePicture->width(), -18)));
  });
}

TVideoItemFrame::~TVideoItemFrame() = default;

void TVideoItemFrame::Probe(std::unique_ptr<TBatchItem> item) {
  const std::string name = Item->Info.ItemName;
  Item = std::move(item);
  Item->Info.ItemName = name;
  const QString fileName = Utf8(Item->Info.FileName);
  FileNameLabel->setToolTip(fileName);
  FileNameLabel->setText(fileName);
  ExtLabel->setText(QFileInfo(fileName).suffix());
  if (!Item->Info.LengthText.empty()) LengthLabel->setText(Utf8(Item->Info.LengthText));
  if (Item->HasThumbnail) {
    const QImage picture = CopyToImage(Item->Thumbnail);
    Thumbnail->SetPicture(picture, QSizeF(Item->DisplayWidth(), picture.height()));
  } else if (!Item->Facts.HasVideo() && Item->Facts.HasAudio()) {
    Thumbnail->SetPicture(Pictures.Music);
  }
}

void TVideoItemFrame::ApplyProfile(TProfile* profile) {
  ApplyProfileToItem(*Item, profile);
  if (profile != nullptr) {
    ProfilePicture->setToolTip(CatalogueText(profile->FullName) + "\n" + CatalogueText(profile->Description));
    ProfileLabel->setText(CatalogueText(profile->FullName));
  }
  UpdateEstimate();
}

void TVideoItemFrame::UpdateEstimate() {
  SizeLabel->setText(Utf8(TPFTools::FormatSize(zephrion::UpdateEstimate(*Item))));
}

void TVideoItemFrame::ShowState(TRowState state, int percent, int fps, double secondsLeft) {
  switch (state) {
    case TRowState::Finished:
      StateLabel->setText(tr("转换完成"));
      HideProgress(100);
      ProfilePicture->setEnabled(true);
      Item->Info.Converting = false;
      break;
    case TRowState::Converting: {
      StateLabel->setText(tr("转换中..."));
      QProgressBar* progress = ProgressBar();
      progress->setValue(std::clamp(percent, 0, 100));
      QString format = "%p%";
      if (fps >= 0) format += "  " + tr("%1 帧/秒").arg(fps);
      if (secondsLeft >= 0) format += "  " + tr("剩余 %1").arg(ClockText(secondsLeft));
      progress->setFormat(format);
      progress->show();
      ProfilePicture->setEnabled(false);
      Item->Info.Converting = true;
      ShowRowButtons(false);
      break;
    }
    case TRowState::Paused:
      StateLabel->setText(tr("暂停中"));
      break;
    case TRowState::Resumed:
      StateLabel->setText(tr("转换中..."));
      break;
    case TRowState::Stopped:
      StateLabel->setText(tr("已终止"));
      HideProgress(0);
      ProfilePicture->setEnabled(true);
      Item->Info.Converting = false;
      Item->Info.StopRequested = false;
      break;
    case TRowState::Stopping:
      StateLabel->setText(tr("正在终止..."));
      HideProgress(0);
      break;
    case TRowState::Waiting:
      // Part of the run but not started yet: it cannot be edited or removed meanwhile.
      StateLabel->setText(tr("等待中"));
      ProfilePicture->setEnabled(false);
      Item->Info.Converting = true;
      ShowRowButtons(false);
      break;
  }
}

void TVideoItemFrame::MarkEffects() {
  const TMediaInfo& info = Item->Info;
  HasEffectsLook = info.Clip || info.Crop || info.Watermark;
  EffectsButton->setIcon(
      style()->standardIcon(HasEffectsLook ? QStyle::SP_FileDialogContentsView : QStyle::SP_FileDialogDetailedView));
  EffectsButton->setToolTip(HasEffectsLook ? tr("查看特效") : tr("编辑特效"));
  EffectsButton->setProperty("imageIndex", HasEffectsLook ? 6 : 7);
}

void TVideoItemFrame::SetSelectedLook(bool selected) {
  Selected = selected;
  setProperty("selected", selected);
  style()->unpolish(this);
  style()->polish(this);
  update();
}

void TVideoItemFrame::SetColumnWidths(const TColumnWidths& widths) {
  // The state column takes what is left of the row.
  for (int i = 0; i < lcCount && i < Columns.size(); ++i) {
    if (i == lcState)
      Columns[i]->setMinimumWidth(kStateColumnMinimum);
    else
      Columns[i]->setFixedWidth(widths[i]);
  }
  const int room = widths[lcFileName] - 8;
  FileNameLabel->setText(FileNameLabel->fontMetrics().elidedText(
      FileNameLabel->toolTip().isEmpty() ? FileNameLabel->text() : FileNameLabel->toolTip(), Qt::ElideMiddle, room));
}

QString TVideoItemFrame::StateText() const { return StateLabel->text(); }

bool TVideoItemFrame::ProgressVisible() const { return Progress != nullptr && !Progress->isHidden(); }

int TVideoItemFrame::Percent() const { return Progress == nullptr ? 0 : Progress->value(); }

QProgressBar* TVideoItemFrame::ProgressBar() {
  // Made when the row first converts.
  if (Progress != nullptr) return Progress;
  Progress = new QProgressBar(StateLabel->parentWidget());
  Progress->setObjectName("pbProgress");
  Progress->setRange(0, 100);
  Progress->setValue(0);
  Progress->setTextVisible(true);
  Progress->setMaximumHeight(16);
  StateColumn->addWidget(Progress);
  return Progress;
}

void TVideoItemFrame::HideProgress(int percent) {
  if (Progress == nullptr) return;
  Progress->setValue(percent);
  Progress->hide();
}

bool TVideoItemFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton || press->button() == Qt::RightButton) emit Pressed(this, press->modifiers());
  }
  return QFrame::eventFilter(watched, event);
}

void TVideoItemFrame::mousePressEvent(QMouseEvent* event) {
  emit Pressed(this, event->modifiers());
  QFrame::mousePressEvent(event);
}

void TVideoItemFrame::enterEvent(QEnterEvent* event) {
  MakeRowButtons();
  UpButton->show();
  DownButton->show();
  DeleteButton->setVisible(!ProgressVisible() && !Item->Info.Converting);
  QFrame::enterEvent(event);
}

void TVideoItemFrame::leaveEvent(QEvent* event) {
  ShowRowButtons(false);
  QFrame::leaveEvent(event);
}

void TVideoItemFrame::ShowRowButtons(bool show) {
  if (DeleteButton == nullptr) return;
  for (QToolButton* button : {DeleteButton, UpButton, DownButton}) button->setVisible(show);
}

void TVideoItemFrame::MakeRowButtons() {
  // Made when the pointer first comes by: most rows never need them.
  if (DeleteButton != nullptr) return;
  QWidget* state = StateLabel->parentWidget();
  DeleteButton = SmallButton(state, "btnDelete", Pictures.Delete, tr("移除"));
  UpButton = SmallButton(state, "btnUp", Pictures.Up, tr("上移"));
  DownButton = SmallButton(state, "btnDown", Pictures.Down, tr("下移"));
  for (QToolButton* button : {DeleteButton, UpButton, DownButton}) {
    StateLayout->addWidget(button);
    button->hide();
  }
  connect(DeleteButton, &QToolButton::clicked, this, [this] { emit RemoveRequested(this); });
  connect(UpButton, &QToolButton::clicked, this, [this] { emit MoveUpRequested(this); });
  connect(DownButton, &QToolButton::clicked, this, [this] { emit MoveDownRequested(this); });
}

}  // namespace zephrion
