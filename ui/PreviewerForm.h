// The conversion previewer: a small floating tool window showing the pictures a running conversion
// produces. The engine offers pictures on its worker thread; every window operation runs on the main
// thread through RunInMainThread. Closing the window makes ShowPicture answer false, after which the
// engine stops offering pictures.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <memory>

#include "engine/Previewer.h"

namespace zephrion {

// The window itself: draws the last picture at (0, 0) of its client area.
class TPreviewForm : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewForm(std::atomic<bool>& closed);
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return Shown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::atomic<bool>& Closed;
  QImage Shown;
};

// An application-wide event filter: a left-button press on the preview window drags the window (by the
// window system when it can, else by following the pointer). Every other event goes on to the filters
// installed before it and to its receiver.
class TPreviewDragFilter : public QObject {
  Q_OBJECT
 public:
  TPreviewDragFilter(QWidget* window, QObject* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* Window;
  bool Dragging = false;
  QPoint GrabOffset;  // pointer position minus the window's top-left at the press
};

class TFormPreviewer : public TPreviewer {
 public:
  TFormPreviewer() = default;
  // Frees the window on the main thread and takes its event filter out of the application.
  ~TFormPreviewer() override;
  TFormPreviewer(const TFormPreviewer&) = delete;
  TFormPreviewer& operator=(const TFormPreviewer&) = delete;

  bool ShowPicture(Bitmap& bitmap, int frameNumber, int64_t pts) override;

  // Main thread only: the window, null before the first picture.
  TPreviewForm* PreviewForm() const { return Form.get(); }
  bool Closed() const { return UserClosed; }
  int FrameNumber() const { return LastFrameNumber; }

 private:
  void Present();  // main thread

  std::atomic<bool> UserClosed{false};
  std::unique_ptr<TPreviewForm> Form;
  TPreviewDragFilter* DragFilter = nullptr;  // owned by Form
  Bitmap* PreviewBitmap = nullptr;           // owned by the engine, valid during ShowPicture
  int LastFrameNumber = 0;
  int64_t PreviewPTS = 0;
};

// Makes the previewer window the engine's conversion previewer for the whole process.
void InstallPreviewerWindow();

}  // namespace zephrion
