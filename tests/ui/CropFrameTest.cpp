// The crop frame: handles, resizing by each edge, turning over, moving inside the area, and the
// percentage its frame gives.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "tests/ui/MouseSupport.h"
#include "ui/CropFrame.h"
#include "ui/PictureRects.h"

namespace zephrion::test {
namespace {

class CropFrame : public ::testing::Test {
 protected:
  CropFrame() {
    Area.resize(345, 260);
    Frame = new TCropFrame(&Area);  // owned by the area
    Area.show();
  }
  // A press at From, a move to To and a release there, all in frame coordinates of the press.
  void Drag(QPoint from, QPoint to) { DragWithLeftButton(Frame, from, to); }
  QWidget Area;
  TCropFrame* Frame;
};

TEST_F(CropFrame, HandlesAreFoundWithinTwoPixelsOfTheirCentres) {
  ASSERT_EQ(Frame->geometry(), QRect(0, 0, 345, 260));
  struct TCase {
    QPoint Point;
    Qt::CursorShape Shape;
  };
  // Inner rectangle (2,2)-(342,257); handles on its corners and edge midpoints.
  for (const TCase& c :
       {TCase{{2, 2}, Qt::SizeFDiagCursor}, TCase{{344, 259}, Qt::SizeFDiagCursor},
        TCase{{342, 0}, Qt::SizeBDiagCursor}, TCase{{2, 257}, Qt::SizeBDiagCursor}, TCase{{172, 4}, Qt::SizeVerCursor},
        TCase{{170, 257}, Qt::SizeVerCursor}, TCase{{0, 129}, Qt::SizeHorCursor}, TCase{{342, 131}, Qt::SizeHorCursor},
        TCase{{172, 5}, Qt::SizeAllCursor}, TCase{{100, 100}, Qt::SizeAllCursor}})
    EXPECT_EQ(Frame->HitTest(c.Point), c.Shape) << c.Point.x() << "," << c.Point.y();
}

TEST_F(CropFrame, DraggingTheTopEdgeTenPixelsDownGivesThePercentOfTheAreaHeight) {
  Drag({172, 2}, {172, 12});
  EXPECT_EQ(Frame->geometry(), QRect(0, 10, 345, 250));
  const TCropPercents percents = CropPercentsOf(PictureRectOf(Frame->geometry()), PictureRectOf(Area.rect()));
  EXPECT_EQ(PercentText(static_cast<double>(percents.Top)), "3.84");
  EXPECT_EQ(PercentText(static_cast<double>(percents.Bottom)), "0");
  EXPECT_FALSE(Frame->RubberBand()->isVisible());
}

TEST_F(CropFrame, EachEdgeAndCornerResizesItsOwnSides) {
  struct TCase {
    QPoint From, To;
    QRect Expected;
  };
  for (const TCase& c : {TCase{{342, 129}, {300, 129}, QRect(0, 0, 302, 260)},     // right edge in
                         TCase{{2, 129}, {40, 129}, QRect(38, 0, 307, 260)},       // left edge in
                         TCase{{172, 257}, {172, 200}, QRect(0, 0, 345, 202)},     // bottom edge up
                         TCase{{342, 257}, {300, 200}, QRect(0, 0, 302, 202)}}) {  // bottom-right corner
    Frame->Reset(Area.rect());
    Drag(c.From, c.To);
    EXPECT_EQ(Frame->geometry(), c.Expected) << c.From.x() << "," << c.From.y();
  }
}

TEST_F(CropFrame, DraggingTheBottomEdgePastTheTopTurnsTheFrameOver) {
  Frame->setGeometry(0, 100, 345, 60);
  Drag({172, 57}, {172, -30});  // the bottom handle, 30 pixels above the frame's top
  const QRect frame = Frame->geometry();
  EXPECT_EQ(frame, QRect(0, 70, 345, 34));
  EXPECT_GT(frame.height(), 0);
}

TEST_F(CropFrame, MovingKeepsTheSizeAndStaysInsideTheArea) {
  Frame->setGeometry(50, 50, 100, 80);
  Drag({50, 40}, {70, 50});
  EXPECT_EQ(Frame->geometry(), QRect(70, 60, 100, 80));
  Drag({50, 40}, {500, 500});
  EXPECT_EQ(Frame->geometry(), QRect(245, 180, 100, 80));
}

}  // namespace
}  // namespace zephrion::test
