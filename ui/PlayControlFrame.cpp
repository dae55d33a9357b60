/*
 * Previews the adapter's current item in a player that draws into the video panel or into a larger
 * window of its own. ItemChanged supplies the item, StartClicked opens it, FileOpened answers with
 * the picture size and enables the controls, and PositionChanged moves the display until the end
 * leads to Stopped. The own-window flag, the Esc shortcut and the panel's bound state must agree,
 * so the paths that end a playback reset them together. SetPlayerActive can destroy the player, so
 * handlers check for it before use.
 */
#include "ui/PlayControlFrame.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "media/WholeFileWriter.h"
#include "model/PFTools.h"
#include "play/FFPlayer.h"
#include "ui/BitmapImage.h"
#include "ui/MessageBoxes.h"
#include "ui/SubtitleFiles.h"
#include "ui/TrackBar.h"
#include "ui/TransportControls.h"
#include "ui/VideoPanel.h"

namespace zephrion {
namespace {

// In microseconds, the unit SeekBy takes, so one key press moves 5 seconds.
constexpr int64_t kKeySeek = 5000000;  // Left/Right
constexpr int kKeyVolumeStep = 10;     // Up/Down
constexpr int kSnapshotNameAttempts = 100;

QToolButton* ToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

TPlayControlFrm::TPlayControlFrm(TPfDataAdapter& adapter, QWidget* parent) : QWidget(parent), Adapter(adapter) {
  setObjectName("PlayControlFrm");
  setMinimumSize(236, 270);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* header = new QHBoxLayout;
  lblPreview = new QLabel(tr("视频预览"), this);
  lblPreview->setObjectName("lblPreview");
  cbbScreen = new QComboBox(this);
  cbbScreen->setObjectName("cbbScreen");
  cbbScreen->addItems(
      {tr("原始比例"), tr("适应屏幕"), tr("4:3 视图"), tr("16:9 视图"), tr("1.85:1 视图"), tr("2.35:1 视图")});
  cbbScreen->setCurrentIndex(0);
  header->addWidget(lblPreview);
  header->addStretch();
  header->addWidget(cbbScreen);
  layout->addLayout(header);

  spnlPlay = new TVideoPanel(this);
  spnlPlay->setObjectName("spnlPlay");
  spnlPlay->setMinimumSize(220, 157);
  spnlPlay->SetCaption(tr("无视频"));
  // Key presses that land on the panel are passed on to this frame's keyPressEvent through
  // eventFilter.
  spnlPlay->installEventFilter(this);
  // A child of the panel outside any layout; the Resized handler below keeps it centred.
  sbtbtnCanPlay = new QToolButton(spnlPlay);
  sbtbtnCanPlay->setObjectName("sbtbtnCanPlay");
  sbtbtnCanPlay->setToolTip(tr("开始播放"));
  sbtbtnCanPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  sbtbtnCanPlay->setIconSize(QSize(48, 48));
  // With a native window of its own the button can be stacked above the panel's native window,
  // into which the player draws.
  sbtbtnCanPlay->setAttribute(Qt::WA_NativeWindow);
  sbtbtnCanPlay->adjustSize();
  sbtbtnCanPlay->hide();
  layout->addWidget(spnlPlay, 1);

  auto* times = new QHBoxLayout;
  lblTime = new QLabel("00:00:00", this);
  lblTime->setObjectName("lblTime");
  lblDuration = new QLabel("00:00:00", this);
  lblDuration->setObjectName("lblDuration");
  times->addStretch();
  times->addWidget(lblTime);
  times->addWidget(new QLabel("/", this));
  times->addWidget(lblDuration);
  layout->addLayout(times);
  strckbrProcess = new TTrackBar(this);
  strckbrProcess->setObjectName("strckbrProcess");
  layout->addWidget(strckbrProcess);

  auto* buttons = new QHBoxLayout;
  btnPlayPause = ToolButton(this, "btnPlayPause", QStyle::SP_MediaPlay, QString());
  btnStop = ToolButton(this, "btnStop", QStyle::SP_MediaStop, QString());
  btnSilent = ToolButton(this, "btnSilent", QStyle::SP_MediaVolume, QString());
  strckbrVolumn = new QSlider(Qt::Horizontal, this);
  strckbrVolumn->setObjectName("strckbrVolumn");
  strckbrVolumn->setRange(0, kMaxAudioVolume);
  strckbrVolumn->setPageStep(10);
  strckbrVolumn->setTickInterval(20);
  strckbrVolumn->setValue(64);
  btnSnap = ToolButton(this, "btnSnap", QStyle::SP_DialogSaveButton, tr("视频截图"));
  for (QWidget* widget : std::initializer_list<QWidget*>{btnPlayPause, btnStop, btnSilent, strckbrVolumn, btnSnap})
    buttons->addWidget(widget);
  layout->addLayout(buttons);
  // The transport controls get a function instead of a pointer, because the player can be
  // destroyed and made again; it returns null while there is none.
  Transport = new TTransportControls(
      {strckbrProcess, btnPlayPause, btnStop, btnSilent, strckbrVolumn, lblTime, lblDuration},
      [this] { return FFPlayer.get(); }, this);
  EnableControls(false);
  setFocusPolicy(Qt::StrongFocus);

  connect(sbtbtnCanPlay, &QToolButton::clicked, this, &TPlayControlFrm::StartClicked);
  connect(btnPlayPause, &QToolButton::clicked, this, &TPlayControlFrm::PlayPauseClicked);
  connect(btnStop, &QToolButton::clicked, this, &TPlayControlFrm::StopClicked);
  connect(btnSnap, &QToolButton::clicked, this, [this] { Snapshot(); });
  // currentIndexChanged also reports changes made by code, which the F key relies on to apply its
  // view.
  connect(cbbScreen, &QComboBox::currentIndexChanged, this, &TPlayControlFrm::AspectChosen);
  connect(spnlPlay, &TVideoPanel::Resized, this, [this] {
    sbtbtnCanPlay->move((spnlPlay->width() - sbtbtnCanPlay->width()) / 2,
                        (spnlPlay->height() - sbtbtnCanPlay->height()) / 2);
    // The panel's size matters to the player only while it draws there, and it is passed in device
    // pixels.
    if (FFPlayer && !InOwnWindow)
      FFPlayer->HostResized(spnlPlay->DeviceSize().width(), spnlPlay->DeviceSize().height());
  });
  connect(spnlPlay, &TVideoPanel::Exposed, this, [this] {
    if (FFPlayer && !InOwnWindow) FFPlayer->HostExposed();
  });
  connect(spnlPlay, &TVideoPanel::DoubleClicked, this, &TPlayControlFrm::ToggleOwnWindow);
  // Esc brings the picture back from its own window to the panel, whichever of the program's windows has
  // the keyboard.
  LeaveOwnWindow = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &TPlayControlFrm::ToggleOwnWindow,
                                 Qt::ApplicationShortcut);
  // Enabled only while the picture is in its own window; an application-wide Esc would otherwise
  // take the key from the program's other windows.
  LeaveOwnWindow->setEnabled(false);

  Adapter.RegisterItemObserver(kItemObserverSlot, [this](TMediaInfo* item) { ItemChanged(item); });
  // Comes last because it reads the volume slider and the view list.
  CreatePlayer();
}

TPlayControlFrm::~TPlayControlFrm() {
  // The observer captures this frame, so it is replaced by an empty one before the frame goes
  // away.
  Adapter.RegisterItemObserver(kItemObserverSlot, {});
  // The player's callbacks use this frame too, so playback ends while its members still exist.
  if (FFPlayer) FFPlayer->Stop(true);
}

void TPlayControlFrm::CreatePlayer() {
  FFPlayer = std::make_unique<TFFPlayer>();
  FFPlayer->SetOnFileOpen(
      [this](TCustomPlayer*, int64_t duration, int width, int height, int& screenWidth, int& screenHeight) {
        FileOpened(duration, width, height, screenWidth, screenHeight);
      });
  FFPlayer->SetOnPosition([this](TCustomPlayer*, int64_t pts) { PositionChanged(pts); });
  // The larger window's close button and Esc in it bring the picture back into the panel.
  FFPlayer->SetOnWindowClose([this](TCustomPlayer*) {
    if (InOwnWindow) ToggleOwnWindow();
  });
  // A new player knows nothing of the widgets, so the volume and view they show are handed to it
  // here.
  FFPlayer->SetAudioVolume(strckbrVolumn->value());
  AspectChosen(cbbScreen->currentIndex());
  LoadLibraries();
}

void TPlayControlFrm::LoadLibraries() {
  // Loads only when the libraries are not loaded yet. A failure is logged and the player object
  // stays.
  if (!FFPlayer->AVLibLoaded() && !FFPlayer->LoadAVLib(Adapter.AppDir() + Adapter.LibFolder()))
    Adapter.Log(FFPlayer->LastErrorMessage());
}

// Switching off destroys the player but keeps the item, so the start button stays on offer;
// StartClicked makes a new player when needed. Switching on an existing player changes nothing.
void TPlayControlFrm::SetPlayerActive(bool active) {
  if (active) {
    if (!FFPlayer) CreatePlayer();
    return;
  }
  if (FFPlayer) {
    FFPlayer->Stop(true);
    FFPlayer.reset();
  }
  InOwnWindow = false;
  LeaveOwnWindow->setEnabled(false);
  spnlPlay->SetBound(false);
  sbtbtnCanPlay->setVisible(Item != nullptr);
  sbtbtnCanPlay->raise();
  EnableControls(false);
}

void TPlayControlFrm::ItemChanged(TMediaInfo* item) {
  if (item != nullptr) {
    // The old playback is ended before Item changes, since the callbacks and buttons work on the
    // item that is playing.
    if (FFPlayer && FFPlayer->Playing()) {
      FFPlayer->Stop(true);
      InOwnWindow = false;
      LeaveOwnWindow->setEnabled(false);
      spnlPlay->SetBound(false);
      EnableControls(false);
      Transport->ResetTrack();
    }
    Transport->ResetTimes();
    // The position display keeps working for items chosen after a time without one.
    if (FFPlayer) FFPlayer->SetOnPosition([this](TCustomPlayer*, int64_t pts) { PositionChanged(pts); });
    sbtbtnCanPlay->show();
    sbtbtnCanPlay->raise();
    spnlPlay->SetCaption(QString());
    Item = item;
    return;
  }
  if (FFPlayer) {
    FFPlayer->Stop(true);
    // Without an item the position and hook handlers are let go until the player is made again.
    FFPlayer->SetOnPosition({});
    FFPlayer->SetOnState({});
    FFPlayer->SetOnVideoHook({});
    FFPlayer->SetOnAudioHook({});
  }
  InOwnWindow = false;
  LeaveOwnWindow->setEnabled(false);
  spnlPlay->SetBound(false);
  sbtbtnCanPlay->hide();
  spnlPlay->SetCaption(tr("无视频"));
  EnableControls(false);
  Transport->ResetTrack();
  Transport->ResetTimes();
  Item = nullptr;
}

// The large start button is not among these widgets; its visibility is handled separately.
void TPlayControlFrm::EnableControls(bool enabled) {
  for (QWidget* widget : std::initializer_list<QWidget*>{strckbrProcess, cbbScreen, btnPlayPause, btnStop,
                                                         strckbrVolumn, btnSnap, btnSilent})
    widget->setEnabled(enabled);
}

void TPlayControlFrm::StartClicked() {
  if (Item == nullptr) return;
  if (!FFPlayer) CreatePlayer();
  // The panel is bound before Open, which receives its native window, and is released again on
  // failure. The start button is hidden only after success, so a failed file can be tried again.
  spnlPlay->SetBound(true);
  ShowSubtitlesOf(*FFPlayer, *Item);
  if (!FFPlayer->Open(Item->FilePath, spnlPlay->NativeWindow(), false)) {
    spnlPlay->SetBound(false);
    Adapter.Log(FFPlayer->LastErrorMessage());
    return;
  }
  Transport->SetPlayGlyph(false);
  sbtbtnCanPlay->hide();
}

void TPlayControlFrm::FileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                                 int& screenHeight) {
  const QString durationText = ShortTimeText(duration);
  Adapter.Log(FFPlayer->Decoder().GetFileInfoText());
  Adapter.Log(
      QString::asprintf("Duration: %s, Resolution: %dx%d", durationText.toUtf8().constData(), frameWidth, frameHeight)
          .toStdString());
  // The two screen references carry the answer back to the player: the size, in device pixels, at
  // which it should show the picture.
  const QSize device = spnlPlay->DeviceSize();
  screenWidth = device.width();
  screenHeight = device.height();
  // With a panel 300 pixels wide, an 853x480 frame gives the larger of 853 and 600, cut to the
  // even 852; the height is 852 * 480 / 853 = 479, cut to 478. A 320x240 frame grows to 600x450.
  // The zero checks protect the division, and the 64-bit product cannot overflow.
  if (InOwnWindow && frameWidth > 0 && frameHeight > 0) {
    // The larger window: the picture at its own size, at least twice the panel's width.
    screenWidth = std::max(frameWidth, 2 * device.width()) & ~1;
    screenHeight = static_cast<int>(static_cast<int64_t>(screenWidth) * frameHeight / frameWidth) & ~1;
  }
  EnableControls(true);
  Transport->Opened(duration, 5);
}

void TPlayControlFrm::PositionChanged(int64_t pts) {
  // A position still on its way when the playback stopped is not shown over the reset labels.
  if (!FFPlayer || !FFPlayer->Playing()) return;
  // A true result means the playback is over, so the player is stopped before the controls return
  // to their idle state.
  if (Transport->PositionChanged(pts)) {
    if (FFPlayer) FFPlayer->Stop(true);
    Stopped();
  }
}

void TPlayControlFrm::PlayPauseClicked() {
  // After a stop this button remains enabled and starts the item afresh; otherwise it switches
  // between pause and play.
  if (Transport->Idle()) {
    StartClicked();
    return;
  }
  Transport->TogglePause();
}

void TPlayControlFrm::StopClicked() {
  if (FFPlayer) FFPlayer->Stop(true);
  Stopped();
}

void TPlayControlFrm::Stopped() {
  InOwnWindow = false;  // the player's own window ends with the playback
  LeaveOwnWindow->setEnabled(false);
  spnlPlay->SetBound(false);
  sbtbtnCanPlay->show();
  sbtbtnCanPlay->raise();
  Transport->Rewind();
  Transport->ResetTimes();
  EnableControls(false);
  // Must follow EnableControls(false), which disables this button too; playback could otherwise be
  // restarted only from the large button or by key.
  btnPlayPause->setEnabled(true);
}

void TPlayControlFrm::AspectChosen(int index) {
  // In the order of the entries in cbbScreen: index 3 is the 16:9 view, about 1.78. The first two
  // are not ratios but stand for the original shape and for fitting the screen.
  static constexpr float kRatios[] = {0.0f, -1.0f, 4.0f / 3.0f, 16.0f / 9.0f, 1.85f, 2.35f};
  // An empty selection, index -1, falls back to the original shape.
  const float ratio = index >= 0 && index < 6 ? kRatios[index] : 0.0f;
  if (FFPlayer) FFPlayer->SetAspectRatio(ratio);
}

// Returns the path of the written file, or an empty string when there is no player, no picture, no
// free name or a failed write. The picture's time is handed out even when no file results.
std::string TPlayControlFrm::Snapshot(int64_t* pictureTime) {
  if (!FFPlayer) return {};
  int64_t time = -1;
  const Bitmap picture(*FFPlayer->Snapshot(time));
  if (pictureTime != nullptr) *pictureTime = time;
  if (picture.Width() == 0) return {};
  const QImage image = CopyToImage(picture);
  // A fresh name: an existing file is never overwritten.
  std::string path;
  for (int attempt = 0; attempt < kSnapshotNameAttempts && path.empty(); ++attempt) {
    const std::string candidate = Adapter.OutputDir() + "/" + SnapshotName() + ".jpg";
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) path = candidate;
  }
  if (path.empty()) {
    Adapter.Log(tr("截图失败: %1").arg(tr("没有可用的文件名")).toStdString());
    return {};
  }
  // Encoded in memory, then written so that the name never holds a part of the picture.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  if (!writer.write(image)) {
    Adapter.Log(tr("截图失败: %1").arg(writer.errorString()).toStdString());
    return {};
  }
  // The result is an error number that strerror can explain, with 0 for success.
  if (const int error = WriteWholeFile(path, std::string_view(jpeg.constData(), jpeg.size())); error != 0) {
    Adapter.Log(tr("截图失败: %1").arg(QString::fromLocal8Bit(std::strerror(error))).toStdString());
    return {};
  }
  // Added to the log: the batch's results and failures above stay.
  Adapter.Log(tr("截图成功: ").toStdString() + path);
  return path;
}

void TPlayControlFrm::SeekBy(int64_t microseconds) {
  const int64_t duration = Transport->MediaDuration();
  if (!FFPlayer || !FFPlayer->Playing() || duration <= 0) return;
  // A negative position counts as the start. The target is kept within the file: in one of 8
  // seconds, +5 from second 6 ends at 8, and -5 from second 2 ends at 0.
  const int64_t now = std::max<int64_t>(FFPlayer->CurrentPosition(), 0);
  FFPlayer->Seek(std::clamp<int64_t>(now + microseconds, 0, duration));
}

void TPlayControlFrm::ToggleOwnWindow() {
  // The picture moves to a larger window of the player's own and back to the panel.
  if (!FFPlayer || Item == nullptr || !FFPlayer->Playing()) return;
  // Moving the picture means stopping and opening the file again, so the position and the pause
  // state are read before Stop.
  const int64_t position = std::max<int64_t>(FFPlayer->CurrentPosition(), 0);
  const bool paused = FFPlayer->Paused();
  // Changed before Open because FileOpened reads it to choose the picture size. On the way back it
  // is already false, so a close callback arriving during the stop does not toggle again.
  InOwnWindow = !InOwnWindow;
  LeaveOwnWindow->setEnabled(InOwnWindow);
  FFPlayer->Stop(true);
  spnlPlay->SetBound(!InOwnWindow);
  // The larger window says what plays in which program.
  FFPlayer->SetOwnWindowTitle(
      (QString::fromStdString(std::filesystem::path(Item->FilePath).filename().string()) + " - " + ProgramTitle())
          .toStdString());
  ShowSubtitlesOf(*FFPlayer, *Item);
  // A window handle of 0 makes the player open its own window. The earlier pause state is passed
  // on, so a paused picture stays paused after the move.
  if (!FFPlayer->Open(Item->FilePath, InOwnWindow ? 0 : spnlPlay->NativeWindow(), paused)) {
    Adapter.Log(FFPlayer->LastErrorMessage());
    InOwnWindow = false;
    LeaveOwnWindow->setEnabled(false);
    Stopped();
    return;
  }
  // The reopened file is taken back to where the old playback stood.
  FFPlayer->Seek(position);
}

bool TPlayControlFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == spnlPlay && event->type() == QEvent::KeyPress) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    // Keys handled here are accepted and stop at the filter; the others go on to the panel.
    return event->isAccepted();
  }
  return QWidget::eventFilter(watched, event);
}

void TPlayControlFrm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      // The play button is disabled until a file has been opened, so Space then starts the item
      // directly.
      btnPlayPause->isEnabled() ? PlayPauseClicked() : StartClicked();
      break;
    case Qt::Key_Left:
      SeekBy(-kKeySeek);
      break;
    case Qt::Key_Right:
      SeekBy(kKeySeek);
      break;
    case Qt::Key_Up:
      // The slider limits the value to its own range, so neither step needs a bounds check.
      strckbrVolumn->setValue(strckbrVolumn->value() + kKeyVolumeStep);
      break;
    case Qt::Key_Down:
      strckbrVolumn->setValue(strckbrVolumn->value() - kKeyVolumeStep);
      break;
    case Qt::Key_M:
      if (btnSilent->isEnabled()) Transport->ToggleMute();
      break;
    case Qt::Key_S:
      if (btnSnap->isEnabled()) Snapshot();
      break;
    case Qt::Key_F:
      // Any view other than index 1 goes to 1 first, and from there to 0: starting at 3, repeated
      // presses give 1, 0, 1.
      if (cbbScreen->isEnabled()) cbbScreen->setCurrentIndex(cbbScreen->currentIndex() == 1 ? 0 : 1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace zephrion
