// Helpers of the window tests: screen grabs of a widget's area and the first picture of a media file. Their
// waits are tests/support's WaitUntil, which the window suites' main lets serve Qt's events as well.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

#include "media/Bitmap.h"
#include "tests/support/WaitUntil.h"

namespace zephrion::test {

// What the X server shows of the widget (native windows drawn by others included), saved under Name in
// the current folder (the build folder) for a reviewer.
QImage GrabWidget(QWidget* widget, const QString& name);

// The decoded picture of that number (0: the first) as a 24-bit bitmap (empty when there is none).
Bitmap DecodedPicture(const std::string& fileName, int number = 0);

}  // namespace zephrion::test
