/*
 * Turns the accepted-input extensions into a folder-search list and into the open dialog's
 * filters, builds that dialog, and reads its answer back as paths. ChosenFiles merges two sources:
 * the raw text of the name field, parsed by TypedFileNames, and the dialog's own selection.
 */
#include "ui/OpenDialogFilter.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include "model/JobBuilder.h"

namespace zephrion {
namespace {

// "mp4" as "*.[mM][pP]4".
QString AnyCasePattern(const std::string& extension) {
  QString pattern = "*.";
  for (const QChar letter : QString::fromStdString(extension)) {
    // Digits have no case, so both conversions agree and the character goes in without brackets.
    if (letter.toLower() == letter.toUpper())
      pattern += letter;
    else
      pattern += QString("[%1%2]").arg(letter.toLower(), letter.toUpper());
  }
  return pattern;
}

}  // namespace

QString OpenDialogFilterText(bool anyInput) {
  QStringList patterns;
  for (const std::string& extension : AcceptedInputExtensions(anyInput))
    patterns << "*." + QString::fromStdString(extension);
  return patterns.join(';');
}

QStringList OpenDialogNameFilters(bool anyInput) {
  QStringList patterns;
  for (const std::string& extension : AcceptedInputExtensions(anyInput)) patterns << AnyCasePattern(extension);
  const QString caption = anyInput ? QStringLiteral("Video/Audio/Picture Files") : QStringLiteral("Video Files");
  return {caption + " (" + patterns.join(' ') + ")", QStringLiteral("All Files (*)")};
}

std::unique_ptr<QFileDialog> MakeAddFilesDialog(QWidget* parent, const QString& caption, const QString& folder,
                                                bool anyInput) {
  auto dialog = std::make_unique<QFileDialog>(parent, caption, folder);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setOption(QFileDialog::ReadOnly, false);
  dialog->setNameFilters(OpenDialogNameFilters(anyInput));
  return dialog;
}

QStringList TypedFileNames(const QString& text, const QString& folder) {
  QStringList names;
  // Without quotes the whole text is one name, inner spaces included; blank text gives none.
  if (!text.contains('"')) {
    if (!text.trimmed().isEmpty()) names << text;
  } else {
    // "a" "b": every other piece between the quotes is a name.
    const QStringList pieces = text.split('"');
    // For "a" "b" the pieces are empty, a, space, b, empty, so the names sit at 1 and 3.
    for (qsizetype i = 1; i < pieces.size(); i += 2)
      if (!pieces[i].isEmpty()) names << pieces[i];
  }
  QStringList paths;
  for (const QString& name : names) {
    // mid(1) keeps the slash after the home path. An absolute name is not joined to Folder below.
    const QString expanded = name.startsWith("~/") ? QDir::homePath() + name.mid(1) : name;
    paths << QDir::cleanPath(QDir(folder).absoluteFilePath(expanded));
  }
  return paths;
}

QStringList ChosenFiles(const QFileDialog& dialog) {
  QStringList files;
  if (const auto* field = dialog.findChild<QLineEdit*>("fileNameEdit"))
    files = TypedFileNames(field->text(), dialog.directory().absolutePath());
  // Typed paths are already cleaned, so the selection is cleaned for the comparison too; otherwise
  // one file could be listed twice.
  for (const QString& selected : dialog.selectedFiles())
    if (!files.contains(QDir::cleanPath(selected))) files << selected;
  return files;
}

}  // namespace zephrion
