/*
 * Plays a left-button drag on a widget in one blocking call, with QTest's press and release around
 * a move event built by hand.
 */
#include "tests/ui/MouseSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

namespace zephrion::test {

void DragWithLeftButton(QWidget* widget, QPoint from, QPoint to) {
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  // A move names no button of its own; the held one goes into the buttons set, where a widget
  // looks to tell a drag from a hover.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace zephrion::test
