#include "ui/BatchTexts.h"

#include <QCoreApplication>

namespace zephrion {

QString WindowText(const TBatchText& text) {
  const QString format = QCoreApplication::translate("zephrion::TBatchText", BatchTextFormat(text.Kind));
  return QString::fromStdString(FillBatchText(format.toStdString(), text));
}

}  // namespace zephrion
