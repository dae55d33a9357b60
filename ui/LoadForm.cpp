/*
 * Paints an SVG from the application's Resource folder in a window centred on the primary screen,
 * or a plain panel with the program's name when the SVG does not load. The end of the opacity
 * animation calls close, which also frees the window.
 */
#include "ui/LoadForm.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSvgRenderer>

namespace zephrion {

TLoadForm::TLoadForm(const QString& appDir)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      PicturePath(QDir(appDir).filePath("Resource/splash.svg")) {
  setObjectName("LoadForm");
  // Closing deletes the object, so it must be created with new, and plain pointers to it are
  // invalid after the fade.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TLoadForm::FadeOutAndClose() {
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);  // owned by the window
  fade->setDuration(kFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
  fade->start();
}

void TLoadForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QSvgRenderer picture(PicturePath);
  if (picture.isValid()) {
    picture.render(&painter, rect());
    return;
  }
  painter.fillRect(rect(), QColor(0x3a, 0x5f, 0x8f));
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, "Zephrion");
}

}  // namespace zephrion
