#include "ui/MessageBoxes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QUrl>

namespace zephrion {
namespace {

// What a title bar holds beside its title: the window's icon and its buttons, with their spacing.
constexpr int kTitleBarExtras = 128;

// A box sizes itself by its text; a short text would leave a box narrower than its title, which the
// window manager then cuts off. The title is measured in the bold face title bars use.
void MakeRoomForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(TitleBarWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                1, grid->columnCount());
}

QMessageBox* MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                     QMessageBox::StandardButtons buttons) {
  auto* box = new QMessageBox(icon, ProgramTitle(), text, buttons, parent);  // deletes itself on close
  box->setObjectName("msgBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  MakeRoomForTitle(*box);
  return box;
}

}  // namespace

QString ProgramTitle() { return QCoreApplication::translate("zephrion::TMainForm", "Zephrion高清视频转换器 1.2.1"); }

int TitleBarWidth(const QWidget& window) {
  QFont font = window.font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kTitleBarExtras;
}

QMessageBox* ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox* box = MakeBox(parent, icon, text, QMessageBox::Ok);
  box->open();
  return box;
}

QMessageBox* AskYesNo(QWidget* parent, const QString& text, std::function<void()> onYes) {
  QMessageBox* box = MakeBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No);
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
