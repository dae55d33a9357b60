// A horizontal position bar with the selection band of the clip marks and ticks. A left click beside the
// thumb moves it to the place clicked (not a page further).
#pragma once

#include <QSlider>

namespace zephrion {

class TTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TTrackBar(QWidget* parent);
  void SetSelection(int start, int end);
  int SelStart() const { return SelectionStart; }
  int SelEnd() const { return SelectionEnd; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int SelectionStart = 0;
  int SelectionEnd = 0;
};

// The first 8 characters of the media time ("HH:MM:SS").
QString ShortTimeText(int64_t microseconds);

}  // namespace zephrion
