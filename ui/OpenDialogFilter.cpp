#include "ui/OpenDialogFilter.h"

#include <QFileDialog>

#include "model/JobBuilder.h"

namespace zephrion {
namespace {

// "mp4" as "*.[mM][pP]4".
QString AnyCasePattern(const std::string& extension) {
  QString pattern = "*.";
  for (const QChar letter : QString::fromStdString(extension)) {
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

}  // namespace zephrion
