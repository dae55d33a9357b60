/*
 * Loads a skin's style sheet, replaces its placeholder with the skin folder's absolute path and
 * applies it to the whole application; a failure returns before the current look is touched.
 */
#include "ui/Skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace zephrion {

bool ActivateSkin(QApplication& application, const QString& skinFolder, const QString& skinName) {
  const QDir folder(QDir(skinFolder).filePath(skinName));
  QFile sheet(folder.filePath("skin.qss"));
  if (!folder.exists() || !sheet.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QString text = QString::fromUtf8(sheet.readAll());
  text.replace("@SKINDIR@", folder.absolutePath());
  application.setStyleSheet(text);
  return true;
}

}  // namespace zephrion
