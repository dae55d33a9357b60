/*
 * Draws a horizontal slider with a coloured band below its groove and turns a left click beside
 * the thumb into a jump to that place. SetSelection stores the band's ends as slider values and
 * asks for a repaint; paintEvent converts them to pixels.
 */
#include "ui/TrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

#include "model/PFTools.h"

namespace zephrion {

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void TTrackBar::SetSelection(int start, int end) {
  SelectionStart = start;
  SelectionEnd = end;
  update();
}

void TTrackBar::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  // An empty or reversed selection draws no band, so SetSelection(0, 0) clears it.
  if (SelectionEnd <= SelectionStart || maximum() <= minimum()) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const auto at = [&](int value) {
    return groove.left() + QStyle::sliderPositionFromValue(minimum(), maximum(), value, groove.width());
  };
  QPainter painter(this);
  painter.fillRect(QRect(QPoint(at(SelectionStart), groove.bottom() + 1), QPoint(at(SelectionEnd), height() - 1)),
                   QColor(70, 130, 220));
}

void TTrackBar::mousePressEvent(QMouseEvent* event) {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QPoint at = event->position().toPoint();
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (event->button() != Qt::LeftButton || handle.contains(at) || maximum() <= minimum()) {
    QSlider::mousePressEvent(event);
    return;
  }
  // The value under the pointer, where the middle of the thumb would be.
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  // The thumb's middle travels only the groove width less one thumb width: with a groove of 200
  // and a thumb of 20, a click 100 from the groove's left gives offset 90 of span 180, the middle
  // of the range.
  const int span = groove.width() - handle.width();
  const int offset = at.x() - groove.left() - handle.width() / 2;
  setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), offset, std::max(1, span), option.upsideDown));
  event->accept();
}

QString ShortTimeText(int64_t microseconds) {
  return QString::fromStdString(TPFTools::FormatDuration(microseconds).substr(0, 8));
}

}  // namespace zephrion
