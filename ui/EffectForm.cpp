/*
 * Runs the dialog that edits one item's clip, crop, watermark and subtitles beside a playing
 * preview. Showing it loads the item's stored effects into the controls and opens the player.
 * Controls change the window first, and the apply buttons copy their values into the item's effect
 * records, with Finish applying the pages whose button is enabled. Two values tie the parts
 * together: Picture, the place of the video inside the area, from which crop frame, masks and
 * watermark sample are computed, and MarkPosition, the media time of the track bar, from which the
 * clip marks are taken. The search for black bars runs on a worker thread and returns its result
 * through the event queue.
 */
#include "ui/EffectForm.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "batch/AutoCrop.h"
#include "model/PictureFit.h"
#include "play/FFPlayer.h"
#include "ui/BatchTexts.h"
#include "ui/CropFrame.h"
#include "ui/PictureRects.h"
#include "ui/SubtitleFiles.h"
#include "ui/SubtitleFrame.h"
#include "ui/TrackBar.h"
#include "ui/TransportControls.h"
#include "ui/VideoPanel.h"
#include "ui/WatermarkSample.h"
#include "ui/WatermarkText.h"

namespace zephrion {
namespace {

const QColor kMaskColor(48, 48, 48);

// Keeps up to 15 significant digits where PercentText keeps four characters, so a stored crop
// shown in the fields is read back from them practically unchanged.
QString DecimalText(long double value) { return QString::number(static_cast<double>(value), 'g', 15); }

QToolButton* ToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  return button;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

// A value only the mouse sets: it looks like the window behind it, not like a field to type in.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  edit->setPalette(palette);
  return edit;
}

}  // namespace

TEffectForm::TEffectForm(TPfDataAdapter& adapter, QWidget* parent) : QDialog(parent), Adapter(adapter) {
  setObjectName("EffectForm");
  setWindowTitle(tr("编辑影片效果"));
  setModal(true);
  // Set before the window is built, so the sample has a text by the time a slot places it.
  SampleMark = DefaultSample();
  BuildWindow();
  // At creation the watermark box is ticked: text edit and font button enabled, sample label shown.
  chkAlowWM->setChecked(true);
  // The box is connected through clicked, which setChecked does not emit, so the dependent
  // controls must be switched by hand. Other places that tick the box in code do the same.
  WatermarkChecked(true);
  EnableTransport(false);
}

// The worker posts its result to this object, so it has to end before the object does, and
// destroying a std::thread that is still joinable would end the program. Closing during a search
// therefore waits until the search is over.
TEffectForm::~TEffectForm() {
  ClosePlayer();
  if (BarsWorker.joinable()) BarsWorker.join();
}

void TEffectForm::BuildWindow() {
  setMinimumSize(740, 573);
  auto* layout = new QVBoxLayout(this);
  auto* areas = new QHBoxLayout;
  layout->addLayout(areas);

  auto* previewColumn = new QVBoxLayout;
  previewColumn->addWidget(new QLabel(tr("视频预览区"), this));
  spnlOriginalVdo = new TVideoPanel(this);
  spnlOriginalVdo->setObjectName("spnlOriginalVdo");
  spnlOriginalVdo->setFixedSize(kAreaWidth, kAreaHeight);
  const char* maskNames[] = {"spnlhideTop", "spnlhideLeft", "spnlhideRight", "spnlhideBtm"};
  for (int i = 0; i < 4; ++i) {
    // Native windows of their own: stacked above the window the player draws into.
    auto* mask = new QWidget(spnlOriginalVdo);
    mask->setObjectName(maskNames[i]);
    mask->setAttribute(Qt::WA_NativeWindow);
    mask->setAutoFillBackground(true);
    QPalette palette = mask->palette();
    palette.setColor(QPalette::Window, kMaskColor);
    mask->setPalette(palette);
    mask->setGeometry(0, 0, 0, 0);
    mask->hide();
    Masks[i] = mask;
  }
  sbtbtnCanPlay = new QToolButton(spnlOriginalVdo);
  sbtbtnCanPlay->setObjectName("sbtbtnCanPlay");
  sbtbtnCanPlay->setToolTip(tr("开始播放"));
  sbtbtnCanPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  sbtbtnCanPlay->setIconSize(QSize(48, 48));
  sbtbtnCanPlay->setAttribute(Qt::WA_NativeWindow);
  sbtbtnCanPlay->adjustSize();
  // Centred from the button's own size, which is why adjustSize comes first.
  sbtbtnCanPlay->move((kAreaWidth - sbtbtnCanPlay->width()) / 2, (kAreaHeight - sbtbtnCanPlay->height()) / 2);
  sbtbtnCanPlay->hide();
  previewColumn->addWidget(spnlOriginalVdo);
  areas->addLayout(previewColumn);

  auto* editColumn = new QVBoxLayout;
  editColumn->addWidget(new QLabel(tr("视频编辑区"), this));
  spnlOpparea = new QWidget(this);
  spnlOpparea->setObjectName("spnlOpparea");
  spnlOpparea->setFixedSize(kAreaWidth, kAreaHeight);
  spnlOpparea->setAutoFillBackground(true);
  QPalette areaPalette = spnlOpparea->palette();
  areaPalette.setColor(QPalette::Window, Qt::black);
  areaPalette.setColor(QPalette::WindowText, Qt::gray);
  spnlOpparea->setPalette(areaPalette);
  auto* areaCaption = new QLabel(tr("实际影片效果根据不同分辨率而定"), spnlOpparea);
  areaCaption->setAlignment(Qt::AlignCenter);
  areaCaption->setStyleSheet("color: gray; background: transparent");
  areaCaption->setGeometry(0, 0, kAreaWidth, kAreaHeight);
  // Later children lie above earlier ones: the frame covers the caption and the watermark sample
  // covers the frame.
  pbPreview = new TCropFrame(spnlOpparea);
  lblWMInfo = new TWatermarkSample(spnlOpparea);
  lblWMInfo->hide();
  editColumn->addWidget(spnlOpparea);
  areas->addLayout(editColumn);

  // Transport.
  auto* transport = new QHBoxLayout;
  strckbrProcess = new TTrackBar(this);
  strckbrProcess->setObjectName("strckbrProcess");
  strckbrProcess->setTickPosition(QSlider::TicksAbove);
  btnPlayPause = ToolButton(this, "btnPlayPause", QStyle::SP_MediaPlay, tr("暂停/恢复"));
  btnStop = ToolButton(this, "btnStop", QStyle::SP_MediaStop, tr("停止播放"));
  btnSetBegin = Button(this, "btnSetBegin", tr("设置起始时间点"));
  btnSetEnd = Button(this, "btnSetEnd", tr("设置结束时间点"));
  btnSilent = ToolButton(this, "btnSilent", QStyle::SP_MediaVolume, tr("静音"));
  strckbrVolumn = new QSlider(Qt::Horizontal, this);
  strckbrVolumn->setObjectName("strckbrVolumn");
  strckbrVolumn->setRange(0, kMaxAudioVolume);
  strckbrVolumn->setValue(64);
  strckbrVolumn->setMaximumWidth(90);
  lblTime = new QLabel("00:00:00", this);
  lblTime->setObjectName("lblTime");
  lblDuration = new QLabel("00:00:00", this);
  lblDuration->setObjectName("lblDuration");
  layout->addWidget(strckbrProcess);
  for (QWidget* widget : std::initializer_list<QWidget*>{btnPlayPause, btnStop, btnSetBegin, btnSetEnd, btnSilent,
                                                         strckbrVolumn, lblTime})
    transport->addWidget(widget);
  transport->addWidget(new QLabel("/", this));
  transport->addWidget(lblDuration);
  transport->addStretch();
  layout->addLayout(transport);

  Pages = new QTabWidget(this);
  Pages->setObjectName("Pages");
  Pages->addTab(BuildClipPage(), tr("  时长编辑  "));
  Pages->addTab(BuildCropPage(), tr("  图像剪辑  "));
  Pages->addTab(BuildWatermarkPage(), tr("  水印效果  "));
  SubtitlePage = new TSubtitleFrame(this);
  SubtitlePage->setObjectName("SubtitlePage");
  Pages->addTab(SubtitlePage, tr("  字幕  "));
  layout->addWidget(Pages, 1);

  auto* bottom = new QHBoxLayout;
  btnClearall = Button(this, "btnClearall", tr("清除所有特效"));
  btnAllEffect = Button(this, "btnAllEffect", tr("完成"));
  btnAllEffect->setDefault(true);
  bottom->addStretch();
  bottom->addWidget(btnClearall);
  bottom->addWidget(btnAllEffect);
  layout->addLayout(bottom);

  connect(spnlOriginalVdo, &TVideoPanel::Exposed, this, [this] {
    if (FFPlayer) FFPlayer->HostExposed();
  });
  connect(sbtbtnCanPlay, &QToolButton::clicked, this, &TEffectForm::StartClicked);
  connect(btnPlayPause, &QToolButton::clicked, this, &TEffectForm::PlayPauseClicked);
  connect(btnStop, &QToolButton::clicked, this, &TEffectForm::StopClicked);
  // The player is handed over as a function, not a pointer, because OpenPlayer and ClosePlayer
  // replace and destroy it while the transport controls stay.
  Transport = new TTransportControls(
      {strckbrProcess, btnPlayPause, btnStop, btnSilent, strckbrVolumn, lblTime, lblDuration},
      [this] { return FFPlayer.get(); }, this);
  // valueChanged also reports moves made by the playback, so the clip marks can be set without
  // touching the bar.
  connect(strckbrProcess, &QSlider::valueChanged, this, &TEffectForm::TrackChanged);
  connect(btnSetBegin, &QPushButton::clicked, this, &TEffectForm::SetBeginClicked);
  connect(btnSetEnd, &QPushButton::clicked, this, &TEffectForm::SetEndClicked);
  connect(pbPreview, &TCropFrame::Released, this, &TEffectForm::CropReleased);
  connect(btnClearall, &QPushButton::clicked, this, &TEffectForm::ClearAll);
  // The preview shows the chosen track: the player opens the file again with it.
  connect(SubtitlePage, &TSubtitleFrame::ChoiceChanged, this, [this] {
    // showEvent loads the subtitle page before it opens the player, so a choice signalled during
    // that loading would end here.
    if (!FFPlayer) return;
    ClosePlayer();
    OpenPlayer();
    if (FFPlayer) sbtbtnCanPlay->hide();
  });
  connect(btnAllEffect, &QPushButton::clicked, this, &TEffectForm::Finish);
}

QWidget* TEffectForm::BuildClipPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  auto* hint =
      new QLabel(tr("提示: 您可以在影片的播放进度中点击 [设置开时间点] 和 [结束时间点] 来设定影片时长."), page);
  hint->setWordWrap(true);
  grid->addWidget(hint, 0, 0, 1, 4);
  sTimePickerStart = ReadOnlyEdit(page, "sTimePickerStart", "00:00:00");
  sTimePickerEnd = ReadOnlyEdit(page, "sTimePickerEnd", "00:00:00");
  grid->addWidget(new QLabel(tr("开始时间点："), page), 1, 0);
  grid->addWidget(sTimePickerStart, 1, 1);
  grid->addWidget(new QLabel(tr("结束时间点："), page), 1, 2);
  grid->addWidget(sTimePickerEnd, 1, 3);
  lblClipLength = new QLabel(page);
  lblClipLength->setObjectName("lblClipLength");
  grid->addWidget(lblClipLength, 2, 0, 1, 2);
  sbtbtnDuraOK = Button(page, "sbtbtnDuraOK", tr("应用"));
  // Stays off until SetBeginClicked or SetEndClicked finds a begin that lies before the end.
  sbtbtnDuraOK->setEnabled(false);
  sbtbtnDuraCancel = Button(page, "sbtbtnDuraCancel", tr("重置时长"));
  grid->addWidget(sbtbtnDuraOK, 2, 2);
  grid->addWidget(sbtbtnDuraCancel, 2, 3);
  connect(sbtbtnDuraOK, &QPushButton::clicked, this, &TEffectForm::ApplyClip);
  connect(sbtbtnDuraCancel, &QPushButton::clicked, this, &TEffectForm::ResetClip);
  return page;
}

QWidget* TEffectForm::BuildCropPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  auto* hint = new QLabel(tr("提示: 您可以拖动和缩放 [视频编辑区] 的蓝色框体以此来更改视频图像的大小和边距, "
                             "在视频预览区可以看到更改后的效果."),
                          page);
  hint->setWordWrap(true);
  grid->addWidget(hint, 0, 0, 1, 4);
  editTop = ReadOnlyEdit(page, "editTop", "0");
  editLeft = ReadOnlyEdit(page, "editLeft", "0");
  editRight = ReadOnlyEdit(page, "editRight", "0");
  editBtm = ReadOnlyEdit(page, "editBtm", "0");
  grid->addWidget(new QLabel(tr("上边距(%)："), page), 1, 0);
  grid->addWidget(editTop, 1, 1);
  grid->addWidget(new QLabel(tr("左边距(%)："), page), 1, 2);
  grid->addWidget(editLeft, 1, 3);
  grid->addWidget(new QLabel(tr("右边距(%)："), page), 2, 0);
  grid->addWidget(editRight, 2, 1);
  grid->addWidget(new QLabel(tr("下边距(%)："), page), 2, 2);
  grid->addWidget(editBtm, 2, 3);
  lblOutputSize = new QLabel(page);
  lblOutputSize->setObjectName("lblOutputSize");
  grid->addWidget(lblOutputSize, 3, 0, 1, 2);
  sbtbtnMarOK = Button(page, "sbtbtnMarOK", tr("应用"));
  sbtbtnMarOK->setEnabled(false);
  sbtbtnMarCancel = Button(page, "sbtbtnMarCancel", tr("重置图像"));
  grid->addWidget(sbtbtnMarOK, 3, 2);
  grid->addWidget(sbtbtnMarCancel, 3, 3);
  lblAutoCrop = new QLabel(page);
  lblAutoCrop->setObjectName("lblAutoCrop");
  lblAutoCrop->setWordWrap(true);
  grid->addWidget(lblAutoCrop, 4, 0, 1, 3);
  btnAutoCrop = Button(page, "btnAutoCrop", tr("自动裁剪黑边"));
  grid->addWidget(btnAutoCrop, 4, 3);
  // Connected after the fields have their first "0" and after the apply button exists, since the
  // slot uses that button.
  for (QLineEdit* edit : {editTop, editLeft, editRight, editBtm})
    connect(edit, &QLineEdit::textChanged, this, &TEffectForm::CropEditChanged);
  connect(sbtbtnMarOK, &QPushButton::clicked, this, &TEffectForm::ApplyCrop);
  connect(sbtbtnMarCancel, &QPushButton::clicked, this, &TEffectForm::ResetCrop);
  connect(btnAutoCrop, &QPushButton::clicked, this, &TEffectForm::FindBlackBarsClicked);
  return page;
}

QWidget* TEffectForm::BuildWatermarkPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  chkAlowWM = new QCheckBox(tr("在输出视频中使用水印效果 (当前版本暂不支持颜色预览和 [视频预览区] 预览)"), page);
  chkAlowWM->setObjectName("chkAlowWM");
  grid->addWidget(chkAlowWM, 0, 0, 1, 6);
  editWMContent = new QLineEdit(page);
  editWMContent->setObjectName("editWMContent");
  editWMContent->setEnabled(false);
  btnWMFont = Button(page, "btnWMFont", tr("字体"));
  btnWMFont->setToolTip(tr("设置文字样式"));
  btnWMFont->setEnabled(false);
  grid->addWidget(editWMContent, 1, 0, 1, 5);
  grid->addWidget(btnWMFont, 1, 5);
  const auto spin = [page](const char* name) {
    auto* box = new QSpinBox(page);
    box->setObjectName(name);
    box->setRange(0, 100);
    box->setSingleStep(1);
    box->setValue(0);
    box->setSuffix("%");
    box->setEnabled(false);
    return box;
  };
  editWRTop = spin("editWRTop");
  editWRLeft = spin("editWRLeft");
  grid->addWidget(new QLabel(tr("上边距："), page), 2, 0);
  grid->addWidget(editWRTop, 2, 1);
  grid->addWidget(new QLabel(tr("左边距："), page), 2, 2);
  grid->addWidget(editWRLeft, 2, 3);
  sbtbtnWMOK = Button(page, "sbtbtnWMOK", tr("应用"));
  sbtbtnWMOK->setEnabled(false);
  sbtbtnWMCancel = Button(page, "sbtbtnWMCancel", tr("重置水印"));
  grid->addWidget(sbtbtnWMOK, 3, 4);
  grid->addWidget(sbtbtnWMCancel, 3, 5);
  // Only the user's own clicks arrive here; code that changes the box calls WatermarkChecked
  // itself.
  connect(chkAlowWM, &QCheckBox::clicked, this, &TEffectForm::WatermarkChecked);
  connect(editWMContent, &QLineEdit::textChanged, this, &TEffectForm::WatermarkTextChanged);
  connect(editWRTop, &QSpinBox::valueChanged, this, &TEffectForm::PlaceWatermarkLabel);
  connect(editWRLeft, &QSpinBox::valueChanged, this, &TEffectForm::PlaceWatermarkLabel);
  connect(btnWMFont, &QPushButton::clicked, this, &TEffectForm::ChooseFont);
  connect(sbtbtnWMOK, &QPushButton::clicked, this, &TEffectForm::ApplyWatermark);
  connect(sbtbtnWMCancel, &QPushButton::clicked, this, &TEffectForm::ResetWatermark);
  return page;
}

// isVisible is also false while the dialog is hidden, and a mask that is not visible gives a null
// rectangle.
std::array<QRect, 4> TEffectForm::MaskRects() const {
  std::array<QRect, 4> rects;
  for (int i = 0; i < 4; ++i) rects[i] = Masks[i]->isVisible() ? Masks[i]->geometry() : QRect();
  return rects;
}

void TEffectForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored. Loading the item again then would overwrite edits not yet applied.
  if (event->spontaneous() || Item() == nullptr) return;
  // The frame starts on the picture as the player will draw it, also when the file does not play.
  Picture = PictureFor(Item()->SourcePicture);
  pbPreview->Reset(Picture);
  lblAutoCrop->clear();
  // A search begun before the dialog was last closed may still be running; the button then waits
  // for BlackBarsMeasured.
  btnAutoCrop->setEnabled(!Item()->SourcePicture.Empty() && !SearchingBars);
  SubtitlePage->Load(Item());
  OpenPlayer();
  // The three calls after this one read the frame, the percent fields and the sample, so they must
  // follow the loading.
  LoadEffects(*Item());
  UpdateMasks();
  ShowOutputSize();
  PlaceWatermarkLabel();
}

// Accepting, rejecting and closing a dialog all pass through done, so the player is gone before
// the window hides.
void TEffectForm::done(int result) {
  ClosePlayer();
  QDialog::done(result);
}

// Builds a new player, then sets callbacks, volume and subtitles before Open, so that they already
// hold when the file starts. On a failure the message goes to the log and the transport is not
// enabled.
void TEffectForm::OpenPlayer() {
  FFPlayer = std::make_unique<TFFPlayer>();
  FFPlayer->SetOnFileOpen(
      [this](TCustomPlayer*, int64_t duration, int width, int height, int& screenWidth, int& screenHeight) {
        FileOpened(duration, width, height, screenWidth, screenHeight);
      });
  FFPlayer->SetOnPosition([this](TCustomPlayer*, int64_t pts) { PositionChanged(pts); });
  FFPlayer->SetAudioVolume(strckbrVolumn->value());
  ShowSubtitlesOf(*FFPlayer, *Item());
  if (!FFPlayer->AVLibLoaded() && !FFPlayer->LoadAVLib(Adapter.AppDir() + Adapter.LibFolder())) {
    Adapter.Log(FFPlayer->LastErrorMessage());
    return;
  }
  // Bound is set before the player receives the native window and taken back when Open fails, as
  // it is in ClosePlayer and after a stop.
  spnlOriginalVdo->SetBound(true);
  if (FFPlayer->Open(Item()->FilePath, spnlOriginalVdo->NativeWindow(), false)) {
    EnableTransport(true);
    Transport->SetPlayGlyph(false);
  } else {
    spnlOriginalVdo->SetBound(false);
    Adapter.Log(FFPlayer->LastErrorMessage());
  }
}

void TEffectForm::ClosePlayer() {
  if (!FFPlayer) return;
  // The callbacks are removed first, so stopping cannot call back into the form while the player
  // is being taken down.
  FFPlayer->SetOnPosition({});
  FFPlayer->SetOnFileOpen({});
  FFPlayer->Stop(true);
  FFPlayer.reset();
  spnlOriginalVdo->SetBound(false);
}

void TEffectForm::LoadEffects(TMediaInfo& item) {
  Pages->setCurrentIndex(StartPage);
  if (item.Clip) {
    if (!item.Clip->Enabled) return;  // marked but not applied: the other pages keep their defaults
    strckbrProcess->SetSelection(item.Clip->SelStart, item.Clip->SelEnd);
    sTimePickerStart->setText(ShortTimeText(item.Clip->StartTime));
    sTimePickerEnd->setText(ShortTimeText(item.Clip->StartTime + item.Clip->Duration));
  }
  if (item.Crop) {
    // A crop that is not enabled ends the loading too, so the watermark page keeps its defaults as
    // well.
    if (!item.Crop->Enabled) return;
    // Filling the fields enables the crop page's apply button for values other than "0", so Finish
    // stores the loaded crop again.
    ShowCrop(*item.Crop);
  }
  if (item.Watermark && item.Watermark->Enabled) {
    const TWarterMarkEft& mark = *item.Watermark;
    chkAlowWM->setChecked(true);
    WatermarkChecked(true);
    editWMContent->setText(QString::fromStdString(mark.Text));
    // The boxes hold whole percents, so a stored 12.7 is shown as 12.
    editWRTop->setValue(static_cast<int>(mark.Top));
    editWRLeft->setValue(static_cast<int>(mark.Left));
    // Taken over last, because the text signal above has written into the old sample. This brings
    // in the stored font, which showEvent's final placement then draws. FontChosen is left alone,
    // so applying keeps the item's own font fields.
    SampleMark = mark;
  }
}

// --- transport ---

void TEffectForm::EnableTransport(bool enabled) {
  for (QWidget* widget : std::initializer_list<QWidget*>{strckbrProcess, btnPlayPause, btnStop, strckbrVolumn,
                                                         btnSilent, btnSetBegin, btnSetEnd})
    widget->setEnabled(enabled);
}

// Answers the player with the panel's size in device pixels through the two reference parameters.
// A file without a frame size leaves Picture as it was.
void TEffectForm::FileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight) {
  const QSize device = spnlOriginalVdo->DeviceSize();
  screenWidth = device.width();
  screenHeight = device.height();
  if (frameWidth > 0 && frameHeight > 0) ShowPicture(PictureFor({frameWidth, frameHeight}));
  Transport->Opened(duration, 10);
  UpdateClipLength();
}

// Turns device pixels into widget coordinates. Positions are cut and sizes rounded: at a ratio of
// 1.5, X 100 becomes 66 and W 400 becomes 267.
QRect TEffectForm::AreaRectOf(const TPlayerRect& device) const {
  const qreal ratio = spnlOriginalVdo->devicePixelRatioF();
  return QRect(static_cast<int>(device.X / ratio), static_cast<int>(device.Y / ratio),
               static_cast<int>(std::lround(device.W / ratio)), static_cast<int>(std::lround(device.H / ratio)));
}

QRect TEffectForm::PictureFor(TPictureSize source) const {
  const TSampleAspect aspect = Item() != nullptr ? Item()->SourceAspect : TSampleAspect{};
  const QSize device = spnlOriginalVdo->DeviceSize();
  const TPlayerRect fitted = FitRect({device.width(), device.height()}, DisplayAspect(source, aspect));
  // With nothing to fit, for example an unknown source size, the whole area stands for the
  // picture.
  return fitted.Empty() ? QRect(0, 0, kAreaWidth, kAreaHeight) : AreaRectOf(fitted);
}

void TEffectForm::ShowPicture(const QRect& picture) {
  // Playback asks for this with each position report, so an unchanged rectangle must cost nothing
  // and must not move the frame.
  if (picture == Picture) return;
  // The frame keeps cutting the same part of the picture.
  const TCropPercents crop = EditPercents();
  Picture = picture;
  // The frame is rebuilt from the percents in the fields, not scaled from its old pixels, so
  // rounding does not add up. A left margin of 25% begins 80 pixels into a picture 320 wide and 60
  // pixels into one 240 wide.
  pbPreview->setGeometry(QRectOf(CropFrameRect(crop, PictureRectOf(Picture))));
  UpdateMasks();
  PlaceWatermarkLabel();
}

void TEffectForm::UpdatePictureRect() {
  if (!FFPlayer) return;
  const TPlayerRect drawn = FFPlayer->PictureRect();
  // While the player has no picture rectangle, the place computed earlier stays in use.
  if (!drawn.Empty()) ShowPicture(AreaRectOf(drawn));
}

void TEffectForm::PositionChanged(int64_t pts) {
  UpdatePictureRect();
  // A true result means that playback has reached its end; it is then closed down the same way as
  // by the stop button.
  if (Transport->PositionChanged(pts)) {
    if (FFPlayer) FFPlayer->Stop(true);
    StoppedOrEnded();
  }
}

void TEffectForm::TrackChanged(int position) {
  // Where the clip marks go: the bar's place, whether the user or the playback moved it.
  const int maximum = strckbrProcess->maximum();
  // A bar at 250 of 1000 with a duration of 60000 gives 15000. The cast comes before the division,
  // which would otherwise cut the fraction to 0, and an empty bar gives 0 instead of dividing by
  // zero.
  MarkPosition = maximum > 0 ? std::llround(static_cast<double>(position) / maximum * Transport->MediaDuration()) : 0;
}

void TEffectForm::StartClicked() {
  if (Item() == nullptr) return;
  // A stop keeps the player object, so normally only the file is opened again below. OpenPlayer is
  // needed when there is no object at all.
  if (!FFPlayer) {
    OpenPlayer();
    return;
  }
  spnlOriginalVdo->SetBound(true);
  if (!FFPlayer->Open(Item()->FilePath, spnlOriginalVdo->NativeWindow(), false)) {
    spnlOriginalVdo->SetBound(false);
    Adapter.Log(FFPlayer->LastErrorMessage());
    return;
  }
  Transport->SetPlayGlyph(false);
  sbtbtnCanPlay->hide();
  EnableTransport(true);
}

void TEffectForm::PlayPauseClicked() {
  // With nothing playing, the button works as a start button, which is why StoppedOrEnded leaves
  // it enabled.
  if (Transport->Idle()) {
    StartClicked();
    return;
  }
  if (Transport->TogglePause() && Transport->PlayGlyph()) btnStop->setEnabled(true);  // now paused
}

void TEffectForm::StopClicked() {
  if (FFPlayer) FFPlayer->Stop(true);
  StoppedOrEnded();
}

void TEffectForm::StoppedOrEnded() {
  spnlOriginalVdo->SetBound(false);
  sbtbtnCanPlay->show();
  // The masks share this parent and may have been raised above the button since it was last shown.
  sbtbtnCanPlay->raise();
  Transport->Rewind();
  EnableTransport(false);
  // Must follow EnableTransport(false), which has just switched this button off with the others.
  btnPlayPause->setEnabled(true);
}

// --- clip page ---

void TEffectForm::SetBeginClicked() {
  strckbrProcess->SetSelection(strckbrProcess->value(), strckbrProcess->SelEnd());
  sTimePickerStart->setText(ShortTimeText(MarkPosition));
  ClipBegin = MarkPosition;
  // Both marks are compared on each change, so a begin moved behind the end switches the button
  // off again.
  sbtbtnDuraOK->setEnabled(ClipBegin < ClipEnd);
  if (Item() == nullptr) return;
  if (!Item()->Clip) Item()->Clip = std::make_unique<TDurationEft>();
  Item()->Clip->SelStart = strckbrProcess->value();
  UpdateClipLength();
}

void TEffectForm::SetEndClicked() {
  strckbrProcess->SetSelection(strckbrProcess->SelStart(), strckbrProcess->value());
  sTimePickerEnd->setText(ShortTimeText(MarkPosition));
  ClipEnd = MarkPosition;
  sbtbtnDuraOK->setEnabled(ClipBegin < ClipEnd);
  if (Item() == nullptr) return;
  if (!Item()->Clip) Item()->Clip = std::make_unique<TDurationEft>();
  Item()->Clip->SelEnd = strckbrProcess->value();
  UpdateClipLength();
}

void TEffectForm::UpdateClipLength() {
  // Marks in the wrong order or at the same point show no length.
  lblClipLength->setText(ClipBegin < ClipEnd ? tr("时长: %1").arg(ShortTimeText(ClipEnd - ClipBegin)) : QString());
}

void TEffectForm::ApplyClip() {
  if (Item() == nullptr) return;
  if (!Item()->Clip) Item()->Clip = std::make_unique<TDurationEft>();
  Item()->Clip->Enabled = true;
  Item()->Clip->StartTime = ClipBegin;
  // The clip is stored as start and length, not as two points: marks at 5000 and 20000 give
  // StartTime 5000 and Duration 15000. The button and Finish come here only while begin lies
  // before end, so the length is positive.
  Item()->Clip->Duration = ClipEnd - ClipBegin;
}

void TEffectForm::ResetClip() {
  sTimePickerStart->setText("00:00:00");
  sTimePickerEnd->setText("00:00:00");
  strckbrProcess->SetSelection(0, 0);
  if (Item() != nullptr) Item()->Clip.reset();
  // Finish applies pages whose button is enabled; leaving this one on would write the removed clip
  // back.
  sbtbtnDuraOK->setEnabled(false);
}

// --- crop page ---

void TEffectForm::CropReleased() {
  UpdateMasks();
  ShowCropPercents();
  // The sample label stays inside the frame (the sample text too, not only a typed one).
  if (chkAlowWM->isChecked()) PlaceWatermarkLabel();
}

// Covers the part of the preview that the crop removes. Rectangles are computed from the frame in
// the edit area and used unchanged in the preview panel, which has the same size. An empty side
// hides its mask.
void TEffectForm::UpdateMasks() {
  const auto rects = CropMasks(PictureRectOf(pbPreview->geometry()), PictureRectOf(Picture));
  for (int i = 0; i < 4; ++i) {
    Masks[i]->setGeometry(QRectOf(rects[i]));
    Masks[i]->setVisible(!rects[i].Empty());
    if (!rects[i].Empty()) Masks[i]->raise();
  }
  // Raising the masks can put them over the start button, so it is brought back to the top.
  if (sbtbtnCanPlay->isVisible()) sbtbtnCanPlay->raise();
}

// The fields, not the frame's pixels, are what gets stored. A frame 10 pixels into a picture 260
// wide cuts 3.846...%, the field shows "3.84", and ApplyCrop stores 3.84.
void TEffectForm::ShowCropPercents() {
  const TCropPercents percents = CropPercentsOf(PictureRectOf(pbPreview->geometry()), PictureRectOf(Picture));
  editTop->setText(PercentText(static_cast<double>(percents.Top)));
  editLeft->setText(PercentText(static_cast<double>(percents.Left)));
  editRight->setText(PercentText(static_cast<double>(percents.Right)));
  editBtm->setText(PercentText(static_cast<double>(percents.Bottom)));
  ShowOutputSize();
}

TCropPercents TEffectForm::EditPercents() const {
  return {editLeft->text().toDouble(), editTop->text().toDouble(), editRight->text().toDouble(),
          editBtm->text().toDouble()};
}

// Needs an item, which both callers check first. Putting the field values into the request lets
// the size and the sample follow a crop that has not been applied yet.
TOutputPicture TEffectForm::PlannedOutput() const {
  TOutputRequest request = OutputRequestOf(*Item());
  request.Crop = EditPercents();  // what the apply button stores
  return OutputPicture(request);
}

void TEffectForm::ShowOutputSize() {
  if (Item() == nullptr || Item()->SourcePicture.Empty()) {
    lblOutputSize->clear();
    return;
  }
  const TPictureSize frame = PlannedOutput().Frame;
  lblOutputSize->setText(tr("输出尺寸: %1x%2").arg(frame.Width).arg(frame.Height));
}

void TEffectForm::CropEditChanged(const QString& text) {
  // "0" is the reset text and does not enable the button, but it does not disable it either: after
  // a drag from "3.84" back to "0" the zeros can still be applied.
  if (text != "0") sbtbtnMarOK->setEnabled(true);
}

void TEffectForm::ApplyCrop() {
  if (Item() == nullptr) return;
  if (!Item()->Crop) Item()->Crop = std::make_unique<TCropEft>();
  TCropEft& crop = *Item()->Crop;
  crop.Enabled = true;
  crop.Left = editLeft->text().toDouble();
  crop.Top = editTop->text().toDouble();
  crop.Right = editRight->text().toDouble();
  crop.Bottom = editBtm->text().toDouble();
}

void TEffectForm::ResetCrop() {
  // The fields go first, since the output size and the sample below are computed from them.
  for (QLineEdit* edit : {editTop, editLeft, editRight, editBtm}) edit->setText("0");
  pbPreview->Reset(Picture);
  UpdateMasks();
  if (Item() != nullptr) Item()->Crop.reset();
  ShowOutputSize();
  sbtbtnMarOK->setEnabled(false);
  PlaceWatermarkLabel();
}

void TEffectForm::FindBlackBarsClicked() {
  const TMediaInfo* item = Item();
  if (item == nullptr || item->SourcePicture.Empty() || SearchingBars) return;
  // The worker of the last search has given its result already.
  if (BarsWorker.joinable()) BarsWorker.join();
  // The flag is changed on the window's thread only, here and in BlackBarsMeasured, so it needs no
  // lock.
  SearchingBars = true;
  btnAutoCrop->setEnabled(false);
  lblAutoCrop->setText(tr("正在查找黑边..."));
  // The worker gets copies of the path and name, because the current item can change during the
  // search. It touches no widget and hands its results over through the queued call.
  BarsWorker = std::thread([this, path = item->FilePath, name = item->ItemName] {
    TBlackBars bars;
    std::string error;
    // An exception leaving a thread's function ends the program, so its text travels to the window
    // as the error instead.
    try {
      bars = FindBlackBars(path);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    // Queued: a window that is gone by then drops the call (its destructor waits for this thread).
    QMetaObject::invokeMethod(
        this, [this, name, bars, error] { BlackBarsMeasured(name, bars, error); }, Qt::QueuedConnection);
  });
}

void TEffectForm::BlackBarsMeasured(const std::string& itemName, const TBlackBars& bars, const std::string& error) {
  // Cleared before any of the returns below; otherwise a failed or outdated search would block
  // further ones.
  SearchingBars = false;
  btnAutoCrop->setEnabled(true);
  TMediaInfo* item = Item();
  // The result counts only for the item the search was started for, and only while the dialog is
  // open.
  if (item == nullptr || item->ItemName != itemName || !isVisible()) {
    lblAutoCrop->clear();
    return;
  }
  if (!error.empty()) {
    lblAutoCrop->setText(tr("无法查找黑边: %1").arg(QString::fromStdString(error)));
    return;
  }
  lblAutoCrop->setText(WindowText(BlackBarsText(item->FileName, bars)));
  const std::optional<TCropEft> crop = BlackBarsCrop(bars);
  if (!crop) return;
  // The crop found goes into the item at once, without the apply button.
  item->Crop = std::make_unique<TCropEft>(*crop);
  ShowCrop(*crop);
  UpdateMasks();
  ShowOutputSize();
  if (chkAlowWM->isChecked()) PlaceWatermarkLabel();
}

// Sets the frame and the fields from a stored crop. Field signals only touch the apply button, so
// they do not move the frame back. Masks, output size and sample are left to the caller.
void TEffectForm::ShowCrop(const TCropEft& crop) {
  pbPreview->setGeometry(
      QRectOf(CropFrameRect({crop.Left, crop.Top, crop.Right, crop.Bottom}, PictureRectOf(Picture))));
  editTop->setText(DecimalText(crop.Top));
  editLeft->setText(DecimalText(crop.Left));
  editRight->setText(DecimalText(crop.Right));
  editBtm->setText(DecimalText(crop.Bottom));
}

// --- watermark page ---

void TEffectForm::WatermarkChecked(bool checked) {
  editWMContent->setEnabled(checked);
  btnWMFont->setEnabled(checked);
  lblWMInfo->setVisible(checked);
  // The rubber band raises itself during a drag, so the label is put on top again.
  if (checked) lblWMInfo->raise();
}

void TEffectForm::WatermarkTextChanged() {
  // Trimming serves the test only; the text keeps its spaces. A blank text leaves the last sample
  // text on the label and switches off the positions and the apply button.
  const bool filled = !editWMContent->text().trimmed().isEmpty();
  if (filled) SampleMark.Text = editWMContent->text().toStdString();
  editWRTop->setEnabled(filled);
  editWRLeft->setEnabled(filled);
  sbtbtnWMOK->setEnabled(filled);
  PlaceWatermarkLabel();
}

// Works on a copy of the sample, with the position taken from the boxes, so it can be called after
// any change of frame, text or font.
void TEffectForm::PlaceWatermarkLabel() {
  TWarterMarkEft mark = SampleMark;
  mark.Left = editWRLeft->value();
  mark.Top = editWRTop->value();
  lblWMInfo->SetMark(mark);
  if (Item() == nullptr || Item()->SourcePicture.Empty()) {
    // Nothing known of the output: the frame stands for it, pixel for pixel.
    const QRect frame = pbPreview->geometry();
    lblWMInfo->SetPlacement({frame.width(), frame.height()}, QRectF(frame), frame);
    return;
  }
  // The output picture as it lies over the shown source: the text lands and scales as on the output.
  const TOutputPicture output = PlannedOutput();
  const TPictureRectF shown = OutputFrameOnShown(output, Item()->SourcePicture, PictureRectOf(Picture));
  const QRectF on(shown.X, shown.Y, shown.W, shown.H);
  // The text is laid out on the exact rectangle, while the widget takes whole pixels around it,
  // cut to the area: x from 10.4 to 110.6 becomes 10 with a width of 101.
  lblWMInfo->SetPlacement(output.Frame, on, on.toAlignedRect().intersected(spnlOpparea->rect()));
}

void TEffectForm::ChooseFont() {
  bool confirmed = false;
  const QFont font = QFontDialog::getFont(&confirmed, WatermarkFont(SampleMark), this, tr("字体"));
  if (!confirmed) return;
  FontChosen = true;
  // Must be worked out before the name and size are overwritten. The font dialog's result carries
  // no colour, so a sample without a font of its own gets the default colour, and one with a font
  // keeps its colour.
  const bool ownFont = !SampleMark.FontName.empty() && SampleMark.FontSize != 0;
  if (!ownFont) SampleMark.FontColor = kDefaultWatermarkFontColor;
  SampleMark.FontName = font.family().toStdString();
  SampleMark.FontSize = font.pointSize();
  SampleMark.FontStyle = (font.bold() ? TFontStyles{fsBold} : 0u) | (font.italic() ? TFontStyles{fsItalic} : 0u) |
                         (font.underline() ? TFontStyles{fsUnderline} : 0u) |
                         (font.strikeOut() ? TFontStyles{fsStrikeOut} : 0u);
  PlaceWatermarkLabel();
}

void TEffectForm::ApplyWatermark() {
  chkAlowWM->setChecked(true);
  WatermarkChecked(true);
  if (Item() == nullptr) return;
  if (!Item()->Watermark) Item()->Watermark = std::make_unique<TWarterMarkEft>();
  TWarterMarkEft& mark = *Item()->Watermark;
  mark.Enabled = true;
  mark.Text = editWMContent->text().toStdString();
  mark.Left = editWRLeft->value();
  mark.Top = editWRTop->value();
  // Without a font chosen in this dialog, the record keeps the font fields it has, whether loaded
  // with the item or the defaults of a new record.
  if (FontChosen) {
    mark.FontName = SampleMark.FontName;
    mark.FontSize = SampleMark.FontSize;
    mark.FontColor = SampleMark.FontColor;
    mark.FontStyle = SampleMark.FontStyle;
  }
}

void TEffectForm::ResetWatermark() {
  editWRTop->setValue(0);
  editWRLeft->setValue(0);
  SampleMark = DefaultSample();
  chkAlowWM->setChecked(false);
  WatermarkChecked(false);
  // Clearing a filled field switches off the position boxes through its signal. An empty field
  // sends no signal, so the apply button is switched off separately below.
  editWMContent->clear();
  if (Item() != nullptr) Item()->Watermark.reset();
  sbtbtnWMOK->setEnabled(false);
  PlaceWatermarkLabel();
}

TWarterMarkEft TEffectForm::DefaultSample() const {
  TWarterMarkEft sample;
  sample.Text = tr("示例水印文字").toStdString();
  return sample;
}

// The first three resets remove their records from the item immediately, so leaving the dialog
// without Finish does not bring them back.
void TEffectForm::ClearAll() {
  ResetClip();
  ResetCrop();
  ResetWatermark();
  SubtitlePage->Reset();
}

// An enabled apply button marks a page with values to store. The buttons stay enabled after use,
// so a page already applied is written once more from the same controls.
void TEffectForm::Finish() {
  if (sbtbtnDuraOK->isEnabled()) ApplyClip();
  if (sbtbtnMarOK->isEnabled()) ApplyCrop();
  if (sbtbtnWMOK->isEnabled()) ApplyWatermark();
  accept();
}

}  // namespace zephrion
