// The crop frame of the effects editor: a frame with eight handles inside the edit area, moved or resized
// with the mouse through a dotted rubber band, and the percentage rules between the frame and the picture
// it stands for.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "model/Effects.h"

namespace zephrion {

// The amounts the frame cuts from each side of the picture, in percent of the picture's width (left,
// right) or height (top, bottom), each 0..100.
struct TCropPercents {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

// Picture: where the picture is shown in the area (the whole area when nothing is known).
TCropPercents CropPercentsOf(const QRect& frame, const QRect& picture);
// The frame that shows the stored crop over the picture.
QRect FrameRectOf(const TCropEft& crop, const QRect& picture);
// The first four characters of the number's decimal text ("3.84" for 3.846..., "25" for 25).
QString PercentText(double value);

// Where a picture of that size is drawn letterboxed in an area with its own aspect kept (square pixels).
QRect LetterboxedRect(const QSize& area, int pictureWidth, int pictureHeight);

class TCropRubberBand;

class TCropFrame : public QWidget {
  Q_OBJECT
 public:
  // Area: the edit area the frame lives in (its parent); the frame starts as the whole area.
  explicit TCropFrame(QWidget* area);

  // The frame back to the whole area.
  void Reset();
  QWidget* RubberBand() const;

  // Resize cursor of the handle under Point (frame coordinates), else the move cursor.
  Qt::CursorShape HitTest(const QPoint& point) const;

 signals:
  // The mouse was released: the frame may have moved or changed size.
  void Released();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSize AreaSize() const { return parentWidget()->size(); }
  QRect Inner() const { return rect().adjusted(2, 2, -2, -2); }

  TCropRubberBand* Band;
  bool Pressed = false;
  bool Resizing = false;
  Qt::CursorShape ResizeCursor = Qt::SizeAllCursor;
  int PressX = 0;
  int PressY = 0;
};

}  // namespace zephrion
