/*
 * Runs Qt's modal directory dialog, beginning at the home folder when no start is given, and maps
 * the empty string of a cancelled dialog to nullopt.
 */
#include "ui/FolderPicker.h"

#include <QDir>
#include <QFileDialog>

namespace zephrion {

std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title, const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(owner, title, start.isEmpty() ? QDir::homePath() : start,
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace zephrion
