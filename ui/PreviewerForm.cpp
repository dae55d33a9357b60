/*
 * Shows the pictures of a running conversion in a floating window. ShowPicture leaves the bitmap,
 * frame number and time in members, and Present picks up the bitmap and time on the main thread,
 * creating the window and its drag filter at the first picture. Window and previewer share one
 * atomic flag: closing the window sets it, and ShowPicture answers false from then on.
 */
#include "ui/PreviewerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <mutex>

#include "media/DisplayText.h"
#include "media/MainThread.h"
#include "ui/BitmapImage.h"

namespace zephrion {

TPreviewForm::TPreviewForm(std::atomic<bool>& closed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      Closed(closed) {
  setObjectName("PreviewForm");
  // Qt no longer clears the background, so paintEvent has to cover the whole area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewForm::SetPicture(const QImage& picture) {
  Shown = picture;
  update();
}

void TPreviewForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!Shown.isNull()) painter.drawImage(QPoint(0, 0), Shown);
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
  Closed = true;
  event->accept();
}

TPreviewDragFilter::TPreviewDragFilter(QWidget* window, QObject* parent) : QObject(parent), Window(window) {}

bool TPreviewDragFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Window && watched != Window->windowHandle()) return false;
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  // Qt delivers each mouse event to the QWindow and then to the widget: handle it once, on the widget.
  if (watched != Window) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pointer = mouse->globalPosition().toPoint();
  if (type == QEvent::MouseButtonPress) {
    if (mouse->button() != Qt::LeftButton) return false;
    QWindow* handle = Window->windowHandle();
    // When the window system takes over the move, Dragging stays false and later mouse events pass
    // through.
    if (handle != nullptr && handle->startSystemMove()) return true;
    Dragging = true;
    // Pressed at (500, 300) with the window at (420, 280), the offset is (80, 20); a pointer at
    // (510, 305) then puts the window at (430, 285).
    GrabOffset = pointer - Window->pos();
    return true;
  }
  if (!Dragging) return false;
  if (type == QEvent::MouseMove) {
    Window->move(pointer - GrabOffset);
  } else if (mouse->button() == Qt::LeftButton) {
    Dragging = false;
  }
  return true;
}

TFormPreviewer::~TFormPreviewer() {
  RunInMainThread([this] {
    if (!Form) return;
    // The filter is a child of the window, so it leaves the application before the reset deletes
    // both.
    qApp->removeEventFilter(DragFilter);
    Form.reset();
  });
}

bool TFormPreviewer::ShowPicture(Bitmap& bitmap, int frameNumber, int64_t pts) {
  if (UserClosed) return false;
  PreviewBitmap = &bitmap;
  LastFrameNumber = frameNumber;
  PreviewPTS = pts;
  // Present must have finished when this returns, since the bitmap pointer is cleared next.
  RunInMainThread([this] { Present(); });
  PreviewBitmap = nullptr;
  return !UserClosed;
}

void TFormPreviewer::Present() {
  // The user may have closed the window between ShowPicture's check and this call.
  if (UserClosed) return;
  QImage picture;
  {
    // Held for the copy alone, so that window work does not keep the canvas locked.
    std::lock_guard<std::mutex> canvas(PreviewBitmap->CanvasLock());
    picture = CopyToImage(*PreviewBitmap);
  }
  if (!Form) {
    Form = std::make_unique<TPreviewForm>(UserClosed);
    // The first picture fixes the size for good; an empty one still gives 1 by 1.
    Form->setFixedSize(std::max(1, picture.width()), std::max(1, picture.height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(0, 0), Form->size());
      frame.moveCenter(screen->availableGeometry().center());
      Form->move(frame.topLeft());
    }
    DragFilter = new TPreviewDragFilter(Form.get(), Form.get());  // owned by the window
    qApp->installEventFilter(DragFilter);
    Form->show();
  }
  Form->setWindowTitle(QString::fromStdString(FormatMediaTime(PreviewPTS)));
  Form->SetPicture(picture);
}

void InstallPreviewerWindow() {
  SetPreviewerFactory([] { return std::make_unique<TFormPreviewer>(); });
}

}  // namespace zephrion
