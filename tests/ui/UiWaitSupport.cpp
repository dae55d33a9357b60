/*
 * Two independent helpers supply images to the window tests, one read from the screen and one
 * decoded from a media file.
 */
#include "tests/ui/UiWaitSupport.h"

#include <QApplication>
#include <QScreen>

#include "decode/FFDecoder.h"

namespace zephrion::test {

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
  // For number 2, pictures 0 and 1 are decoded and dropped and the third is copied; if decoding
  // ends sooner, the bitmap stays empty.
  for (int decoded = 0; decoder.Decode(); ++decoded) {
    if (decoded == number) {
      decoder.CopyToBitmap(picture);
      break;
    }
  }
  return picture;
}

}  // namespace zephrion::test
