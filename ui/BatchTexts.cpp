#include "ui/BatchTexts.h"

#include <QCoreApplication>

namespace zephrion {
namespace {

// The window's source wording of a kind: the system's, but for a kind whose system wording is not in
// the window's source language (Chinese).
const char* WindowFormat(TBatchTextKind kind) {
  if (kind == TBatchTextKind::AudioOnly)
    return QT_TRANSLATE_NOOP("zephrion::TBatchText", "%1 没有视频, 只转换其中的音频");
  return BatchTextFormat(kind);
}

}  // namespace

QString WindowText(const TBatchText& text) {
  const QString format = QCoreApplication::translate("zephrion::TBatchText", WindowFormat(text.Kind));
  return QString::fromStdString(FillBatchText(format.toStdString(), text));
}

}  // namespace zephrion
