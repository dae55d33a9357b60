/*
 * Joins an item's report and its audio track lines into one text, and shows such a text unwrapped
 * in a read-only memo that fills the window. The form keeps no copy of the text, so Text reads
 * back whatever the memo displays, placeholders included.
 */
#include "ui/ItemDetailForm.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zephrion {

QString ItemDetailText(const TMediaInfo& item) {
  QString text = QString::fromStdString(item.InfoText);
  if (item.AudioTracks.empty()) return text;
  // A report "abc" gets a line break so that the track heading starts its own line; an empty
  // report gets none, and the text then begins with the heading.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text + QCoreApplication::translate("zephrion::TItemDetailForm", "音频轨道:") + QLatin1Char('\n') +
         QString::fromStdString(AudioTrackLines(item.AudioTracks));
}

TItemDetailForm::TItemDetailForm(QWidget* owner) : QDialog(owner, Qt::Tool) {
  setObjectName("ItemDetailForm");
  setWindowTitle(tr("媒体文件信息"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("mmoMdInfo");
  Memo->setReadOnly(true);
  Memo->setFrameShape(QFrame::NoFrame);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font = Memo->font();
  font.setFamilies({"Microsoft Sans Serif", "DejaVu Sans", "Noto Sans CJK SC"});
  Memo->setFont(font);
  QPalette palette = Memo->palette();
  palette.setColor(QPalette::Text, QColor(0x80, 0x00, 0x00));  // maroon
  Memo->setPalette(palette);
  Memo->setPlainText(tr("暂无信息"));
  layout->addWidget(Memo);
  resize(464, 262);
}

void TItemDetailForm::ShowInfo(const QString& text) { Memo->setPlainText(text.isEmpty() ? "No Datas" : text); }

QString TItemDetailForm::Text() const { return Memo->toPlainText(); }

}  // namespace zephrion
