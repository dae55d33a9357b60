// The program's look: a Qt style sheet with its pictures in one folder below the skin folder
// ("<folder>/<name>/skin.qss"). The sheet names its pictures relative to its own folder with the
// placeholder "@SKINDIR@".
#pragma once

#include <QString>

class QApplication;

namespace zephrion {

// Applies the skin; false (and the default look stays) when the folder or its sheet is missing.
bool ActivateSkin(QApplication& application, const QString& skinFolder, const QString& skinName);

}  // namespace zephrion
