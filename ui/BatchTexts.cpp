/*
 * Translates the format of a batch record and fills in its file name and detail.
 */
#include "ui/BatchTexts.h"

#include <QCoreApplication>

#include "ui/CatalogueText.h"

namespace zephrion {

QString WindowText(const TBatchText& text) {
  const QString format = QCoreApplication::translate("zephrion::TBatchText", BatchTextFormat(text.Kind));
  QString detail = QString::fromStdString(text.Detail);
  // A reason is first worded as a text of its own, which then stands as the detail of the outer
  // sentence.
  if (text.Reason != TBatchTextKind::Blank)
    detail = WindowText({text.Reason, text.FileName, text.Detail});
  else if (text.Kind == TBatchTextKind::NoAudio)
    detail = CatalogueText(text.Detail);  // the profile's name
  return QString::fromStdString(FillBatchText(format.toStdString(), text.FileName, detail.toStdString()));
}

}  // namespace zephrion
