// The program's message boxes. They are window-modal but never block the caller: the event loop (and
// with it the conversions' events) keeps running while a box is open, and a box deletes itself when
// it is closed. Every box carries the object name "msgBox" so tests and accessibility tools find it.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QUrl;
class QWidget;

namespace zephrion {

// The caption of every box: the program's title.
QString ProgramTitle();

// The width a window needs for its whole title in the title bar: the title in bold and the bar's icon and
// buttons. Every box is at least that wide.
int TitleBarWidth(const QWidget& window);

QMessageBox* ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
// Yes and No; OnYes runs when the user answers Yes.
QMessageBox* AskYesNo(QWidget* parent, const QString& text, std::function<void()> onYes);

// Opens a local folder or page with the desktop's opener; when the desktop has none, a box says so with
// the path, so the user can open it by hand.
void OpenWithDesktop(QWidget* parent, const QUrl& url);

}  // namespace zephrion
