#include "ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace zephrion {

QString ProgramTitle() { return QCoreApplication::translate("zephrion::TMainForm", "Zephrion高清视频转换器 1.2.1"); }

QMessageBox* ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  auto* box = new QMessageBox(icon, ProgramTitle(), text, QMessageBox::Ok, parent);  // deletes itself on close
  box->setObjectName("msgBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return box;
}

QMessageBox* AskYesNo(QWidget* parent, const QString& text, std::function<void()> onYes) {
  auto* box = new QMessageBox(QMessageBox::Question, ProgramTitle(), text, QMessageBox::Yes | QMessageBox::No,
                              parent);  // deletes itself on close
  box->setObjectName("msgBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(QMessageBox::No);
  QObject::connect(box, &QMessageBox::finished, box, [answer = std::move(onYes)](int result) {
    if (result == QMessageBox::Yes && answer) answer();
  });
  box->open();
  return box;
}

void OpenWithDesktop(QWidget* parent, const QUrl& url) {
  if (QDesktopServices::openUrl(url)) return;
  const QString where = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
  ShowMessage(parent, QMessageBox::Information,
              QCoreApplication::translate("zephrion::TMainForm", "没有可以打开它的程序, 请手动打开:") + "\n" + where);
}

}  // namespace zephrion
