#include "tests/ui/UiWaitSupport.h"

#include <QApplication>
#include <QScreen>

#include "decode/FFDecoder.h"
#include "media/MainThread.h"

namespace zephrion::test {

bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return ready();
    WaitAndSynchronize(std::chrono::milliseconds(5));
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

QImage GrabWidget(QWidget* widget, const QString& name) {
  QScreen* screen = widget->screen();
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  const QImage image = screen->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  image.save(name);
  return image;
}

Bitmap DecodedPicture(const std::string& fileName, int number) {
  TFFDecoder decoder;
  Bitmap picture;
  if (!decoder.LoadFile(fileName) || decoder.SelectVideoStream(-1) < 0) return picture;
  for (int decoded = 0; decoder.Decode(); ++decoded) {
    if (decoded == number) {
      decoder.CopyToBitmap(picture);
      break;
    }
  }
  return picture;
}

}  // namespace zephrion::test
