/*
 * Shares one native window between Qt and a player. SetBound flips the flag that paintEngine and
 * paintEvent both read, so Qt either fills the panel with black and the caption or draws nothing
 * and emits Exposed. Resizes and double clicks are passed on as signals in both states.
 */
#include "ui/VideoPanel.h"

#include <QPainter>
#include <cmath>

namespace zephrion {

TVideoPanel::TVideoPanel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

uint64_t TVideoPanel::NativeWindow() { return static_cast<uint64_t>(winId()); }

void TVideoPanel::SetBound(bool bound) {
  IsBound = bound;
  setAttribute(Qt::WA_PaintOnScreen, bound);
  update();
}

void TVideoPanel::SetCaption(const QString& caption) {
  CaptionText = caption;
  update();
}

QSize TVideoPanel::DeviceSize() const {
  const qreal ratio = devicePixelRatioF();
  // Widget sizes are logical: at a ratio of 1.5, a width of 101 gives 151.5, rounded to 152 device
  // pixels.
  return QSize(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
}

QPaintEngine* TVideoPanel::paintEngine() const { return IsBound ? nullptr : QWidget::paintEngine(); }

void TVideoPanel::paintEvent(QPaintEvent*) {
  if (IsBound) {
    emit Exposed();
    return;
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, CaptionText);
}

void TVideoPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit Resized();
}

void TVideoPanel::mouseDoubleClickEvent(QMouseEvent*) { emit DoubleClicked(); }

}  // namespace zephrion
