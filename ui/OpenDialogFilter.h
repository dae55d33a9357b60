// The file types the program offers when adding files, from the accepted-input rule (model/JobBuilder.h):
// the open dialog's name filters and the extension list folders are searched with.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;
class QWidget;

namespace zephrion {

// The extension list of a folder search (TPFTools::FindFiles): "*.avi;*.divx;...".
QString OpenDialogFilterText(bool anyInput);
// The name filters of the open dialog: the files the rule takes, then all files. Each extension once, in a
// pattern that matches either letter case ("*.[aA][vV][iI]"), since the file system's names are
// case-sensitive.
QStringList OpenDialogNameFilters(bool anyInput);

// The dialog for adding files: several at once; the filter's patterns are hidden so its drop-down stays
// narrow.
std::unique_ptr<QFileDialog> MakeAddFilesDialog(QWidget* parent, const QString& caption, const QString& folder,
                                                bool anyInput);

}  // namespace zephrion
