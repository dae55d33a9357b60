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

// The names typed into the dialog's file-name field, as full paths below Folder: one name, or several
// each in double quotes ("a.mp4" "b.mkv"); a leading "~/" is the home folder.
QStringList TypedFileNames(const QString& text, const QString& folder);
// The files an accepted dialog chose: the names in its file-name field as typed, then any other selected
// file. The dialog's own list takes only the typed names its filter shows; a name the user typed is taken
// whatever its extension (the list still says why it cannot add a file).
QStringList ChosenFiles(const QFileDialog& dialog);

}  // namespace zephrion
