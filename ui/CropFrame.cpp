/*
 * Lets the user move or resize a frame with the mouse and reports when the button goes up. A press
 * records where it hit and which handle it took, moves shape only a rubber band, and the release
 * turns that band into the frame's new geometry. The frame itself stands still during the drag, so
 * mouse points keep one origin until the release. The band and the frame are siblings in the edit
 * area, and the band lies 2 pixels inside the frame's edges, which is why 2 is added or taken away
 * throughout.
 */
#include "ui/CropFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zephrion {
namespace {

const QColor kFrameColor(127, 193, 255);
constexpr int kHandleReach = 2;  // a press this close to a handle's centre grabs it

// One side of the band while an edge is dragged: Pointer in frame coordinates, the frame's Start and
// Size on that axis, the far edge grabbed when the press was within 4 pixels of it.
void AdjustAxis(int pointer, int size, int start, int press, int areaSize, int& bandStart, int& bandSize) {
  // With a frame at start 10 and size 100, a press at 98 takes the far edge. Dragging it to 60
  // gives a band at 12 of size 58, and the release widens that to a frame at 10 of size 62.
  const bool farEdge = press >= size - 4;
  if (pointer > 1 && pointer < size - 2) {
    if (farEdge) {
      bandStart = start + 2;
      bandSize = pointer - 2;
    } else {
      bandStart = start + pointer;
      bandSize = size - pointer - 2;
    }
  } else if (pointer >= size - 2) {
    if (farEdge) {
      bandStart = start + 2;
      bandSize = std::min(pointer, areaSize) - 2;
    } else {  // the near edge dragged past the far one: the frame turns over
      // Start 10, size 100 and pointer 120 give a band at 108 of size 22, so the old far edge
      // becomes the near one.
      bandStart = start + size - 2;
      bandSize = pointer - size + 2;
    }
  } else {
    if (farEdge) {  // the far edge dragged past the near one
      bandStart = start + pointer + 2;
      bandSize = std::abs(pointer);
    } else if (start + pointer < 0) {
      bandStart = 0;
      bandSize = size - 2;
    } else {
      bandStart = start + pointer;
      bandSize = size - pointer - 2;
    }
  }
}

}  // namespace

// The dotted outline that follows the mouse while the frame is dragged.
class TCropRubberBand : public QWidget {
 public:
  // The parent is the area, not the frame, so the band can be drawn outside the frame while it
  // grows.
  explicit TCropRubberBand(QWidget* area) : QWidget(area) {
    setObjectName("Shape1");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 1, Qt::DotLine));
    // A one pixel pen draws the right and bottom lines just past the rectangle, so it is made one
    // smaller to keep them inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// The text is cut, not rounded: 12.98 becomes "12.9".
QString PercentText(double value) { return QString::number(value, 'g', 15).left(4); }

TCropFrame::TCropFrame(QWidget* area) : QWidget(area), Band(new TCropRubberBand(area)) {
  setObjectName("pbPreview");
  setCursor(Qt::SizeAllCursor);
  setMouseTracking(true);
  Reset(QRect(QPoint(0, 0), AreaSize()));
}

void TCropFrame::Reset(const QRect& picture) { setGeometry(picture); }

QWidget* TCropFrame::RubberBand() const { return Band; }

// In a frame 100 wide the inner rectangle runs from 2 to 97, so the right handle answers to x 95
// to 99. Corners are tested before the middles and win where a small frame makes them overlap.
Qt::CursorShape TCropFrame::HitTest(const QPoint& point) const {
  const QRect r = Inner();
  const int midX = r.left() + r.width() / 2, midY = r.top() + r.height() / 2;
  const std::array<std::pair<QPoint, Qt::CursorShape>, 8> handles{{
      {r.topLeft(), Qt::SizeFDiagCursor},
      {r.bottomRight(), Qt::SizeFDiagCursor},
      {r.topRight(), Qt::SizeBDiagCursor},
      {r.bottomLeft(), Qt::SizeBDiagCursor},
      {QPoint(midX, r.top()), Qt::SizeVerCursor},
      {QPoint(midX, r.bottom()), Qt::SizeVerCursor},
      {QPoint(r.left(), midY), Qt::SizeHorCursor},
      {QPoint(r.right(), midY), Qt::SizeHorCursor},
  }};
  for (const auto& [centre, shape] : handles) {
    if (std::abs(point.x() - centre.x()) <= kHandleReach && std::abs(point.y() - centre.y()) <= kHandleReach)
      return shape;
  }
  return Qt::SizeAllCursor;
}

void TCropFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = Inner();
  painter.setPen(kFrameColor);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
  const int midX = r.left() + r.width() / 2, midY = r.top() + r.height() / 2;
  for (const QPoint& centre : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPoint(midX, r.top()),
                               QPoint(midX, r.bottom()), QPoint(r.left(), midY), QPoint(r.right(), midY)})
    painter.fillRect(QRect(centre - QPoint(2, 2), QSize(4, 4)), kFrameColor);
}

void TCropFrame::mousePressEvent(QMouseEvent* event) {
  Pressed = true;
  update();
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  PressX = point.x();
  PressY = point.y();
  const Qt::CursorShape shape = HitTest(point);
  setCursor(shape);
  if (shape != Qt::SizeAllCursor) {
    Resizing = true;
    ResizeCursor = shape;
  }
  // The band starts as the unchanged frame, so the release can tell by its size whether a resize
  // took place.
  Band->setGeometry(geometry().adjusted(2, 2, -2, -2));
}

void TCropFrame::mouseMoveEvent(QMouseEvent* event) {
  if (!Pressed) return;
  const QPoint point = event->position().toPoint();
  if (!Resizing) setCursor(HitTest(point));
  if (Resizing) {
    QRect band = Band->geometry();
    int start = 0, size = 0;
    const bool diagonal = ResizeCursor == Qt::SizeFDiagCursor || ResizeCursor == Qt::SizeBDiagCursor;
    if (diagonal || ResizeCursor == Qt::SizeVerCursor) {
      AdjustAxis(point.y(), height(), y(), PressY, AreaSize().height(), start, size);
      // The position must be set before the size: setTop and setLeft keep the opposite edge and so
      // change the size.
      band.setTop(start);
      band.setHeight(size);
    }
    if (diagonal || ResizeCursor == Qt::SizeHorCursor) {
      AdjustAxis(point.x(), width(), x(), PressX, AreaSize().width(), start, size);
      band.setLeft(start);
      band.setWidth(size);
    }
    Band->setGeometry(band);
    Band->show();
    Band->raise();
  } else if (event->buttons() & Qt::LeftButton) {
    const QSize size = Band->size();
    // A frame at x 40 pressed at 10 and dragged to 25 puts the band at 57, hence the frame at 55,
    // 15 further right. The inner max keeps the upper limit from falling below 2, which std::clamp
    // does not allow.
    const int left = std::clamp(point.x() + x() - PressX + 2, 2, std::max(2, AreaSize().width() - size.width() - 2));
    const int top = std::clamp(point.y() + y() - PressY + 2, 2, std::max(2, AreaSize().height() - size.height() - 2));
    Band->move(left, top);
    Band->show();
    Band->raise();
  }
}

void TCropFrame::mouseReleaseEvent(QMouseEvent*) {
  const QRect band = Band->geometry();
  QRect frame = geometry();
  if (Resizing) {
    Resizing = false;
    if (band.size() != frame.adjusted(2, 2, -2, -2).size()) frame = band.adjusted(-2, -2, 2, 2);
  } else if (Band->isVisible()) {
    frame.moveTopLeft(band.topLeft() - QPoint(2, 2));
  }
  Band->hide();
  // A band may reach past the area while resizing; the part outside is cut off here. The signal
  // follows a plain click too.
  setGeometry(frame.intersected(QRect(QPoint(0, 0), AreaSize())));
  emit Released();
}

}  // namespace zephrion
