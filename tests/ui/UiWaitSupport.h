// Helpers of the window tests: bounded waits that keep the Qt loop and the main-thread call queue turning,
// screen grabs of a widget's area, and the first picture of a media file.
#pragma once

#include <QImage>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

#include "media/Bitmap.h"

namespace zephrion::test {

// Serves Qt events and queued main-thread calls until Ready is true or Timeout passes; Ready's last value.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// What the X server shows of the widget (native windows drawn by others included), saved under Name in
// the current folder (the build folder) for a reviewer.
QImage GrabWidget(QWidget* widget, const QString& name);

// The decoded picture of that number (0: the first) as a 24-bit bitmap (empty when there is none).
Bitmap DecodedPicture(const std::string& fileName, int number = 0);

}  // namespace zephrion::test
