// The file types the program offers when adding files: the open dialog's filter text (one text of
// "caption|patterns|caption|patterns..."), which is also the extension list folders are searched with.
#pragma once

#include <QString>
#include <QStringList>

namespace zephrion {

const QString& OpenDialogFilterText();
// The same filter as the name filters of Qt's file dialog ("Video Files (*.avi *.AVI ...)"), patterns in
// both letter cases since the file system's names are case-sensitive.
QStringList OpenDialogNameFilters();

}  // namespace zephrion
