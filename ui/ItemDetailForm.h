// The small tool window "media file information": the decoder's text report of one list item.
#pragma once

#include <QDialog>

#include "model/MediaInfo.h"

class QPlainTextEdit;

namespace zephrion {

// What the window shows of an item: the decoder's report, then its audio tracks.
QString ItemDetailText(const TMediaInfo& item);

class TItemDetailForm : public QDialog {
  Q_OBJECT
 public:
  explicit TItemDetailForm(QWidget* owner);
  // The whole text, or "No Datas" when it is empty.
  void ShowInfo(const QString& text);
  QString Text() const;

 private:
  QPlainTextEdit* Memo;
};

}  // namespace zephrion
