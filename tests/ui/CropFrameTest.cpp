// The crop frame: handles, resizing by each edge, turning over, moving inside the area, and the
// percentages between the frame and the picture shown in the area.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "tests/ui/MouseSupport.h"
#include "ui/CropFrame.h"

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
  const TCropPercents percents = CropPercentsOf(Frame->geometry(), Area.rect());
  EXPECT_EQ(PercentText(percents.Top), "3.84");
  EXPECT_EQ(PercentText(percents.Bottom), "0");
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
    Frame->Reset();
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

TEST(CropPercents, AreTakenFromThePictureNotTheLetterboxedArea) {
  const QRect picture = LetterboxedRect(QSize(345, 260), 1280, 720);
  EXPECT_EQ(picture, QRect(0, 33, 345, 194));
  // The frame dragged to the picture's edges cuts nothing.
  const TCropPercents none = CropPercentsOf(picture, picture);
  EXPECT_EQ(none.Top + none.Left + none.Right + none.Bottom, 0);
  // The whole area (letterbox included) cuts nothing either.
  const TCropPercents whole = CropPercentsOf(QRect(0, 0, 345, 260), picture);
  EXPECT_EQ(whole.Top + whole.Left + whole.Right + whole.Bottom, 0);
  // The top quarter of the picture.
  const TCropPercents quarter = CropPercentsOf(QRect(0, 33 + 48, 345, 194 - 48), picture);
  EXPECT_NEAR(quarter.Top, 24.74, 0.01);
  EXPECT_EQ(quarter.Bottom, 0);
  // Stored values place the frame back where they came from.
  TCropEft crop;
  crop.Top = 25;
  crop.Left = 10;
  crop.Right = 20;
  crop.Bottom = 5;
  EXPECT_EQ(FrameRectOf(crop, picture), QRect(34, 33 + 48, 242, 136));
  EXPECT_EQ(LetterboxedRect(QSize(345, 260), 640, 480), QRect(0, 1, 345, 258));
}

}  // namespace
}  // namespace zephrion::test
