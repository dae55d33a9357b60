// Pointer gestures of the window tests, sent to a widget the way the window system delivers them.
#pragma once

#include <QPoint>

class QWidget;

namespace zephrion::test {

// A left-button press at From, one move to To with the button held and the release there, all in the
// widget's coordinates.
void DragWithLeftButton(QWidget* widget, QPoint from, QPoint to);

}  // namespace zephrion::test
