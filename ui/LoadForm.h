// The splash window shown while the program starts: borderless, 400 x 260, centred, one picture; it
// fades out when it closes.
#pragma once

#include <QWidget>

namespace zephrion {

class TLoadForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 260;
  static constexpr int kFadeMs = 1000;

  explicit TLoadForm(const QString& appDir);
  // Fades out over kFadeMs, then closes and deletes itself.
  void FadeOutAndClose();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString PicturePath;
};

}  // namespace zephrion
