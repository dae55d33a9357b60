// A picture fitted into the widget (full width or full height, centred, shape kept) on a dark ground;
// a click reports itself.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

namespace zephrion {

class TThumbnailView : public QWidget {
  Q_OBJECT
 public:
  explicit TThumbnailView(QWidget* parent = nullptr);
  // DisplaySize: the picture's shape on screen (its sample aspect applied); empty: the image's own size.
  void SetPicture(const QImage& picture, const QSizeF& displaySize = {});
  // Where the picture is drawn inside the widget.
  QRect PictureRect() const;

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage Image;
  QSizeF Shape;
};

}  // namespace zephrion
