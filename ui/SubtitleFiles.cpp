/*
 * Links the window to the subtitle code: picks a file, adds it to an item with any refusal shown
 * in a message box, and hands an item's preview to a player. The functions keep no state of their
 * own.
 */
#include "ui/SubtitleFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

#include "batch/ItemSubtitles.h"
#include "batch/SubtitleFile.h"
#include "model/SubtitleJob.h"
#include "play/FFPlayer.h"
#include "ui/BatchTexts.h"
#include "ui/MessageBoxes.h"

namespace zephrion {
namespace {

// Free functions have no tr() of their own; these texts are looked up under the subtitle page's
// translation context.
QString Tr(const char* text) { return QCoreApplication::translate("zephrion::TSubtitleFrame", text); }

// "*.[sS][rR][tT]": the file system's names are case-sensitive.
QString EitherCasePattern(const std::string& extension) {
  QString pattern = "*.";
  // The substr drops the leading dot, so an extension must begin with one: ".srt" gives
  // "*.[sS][rR][tT]".
  for (const char c : extension.substr(1)) pattern += QString("[%1%2]").arg(QChar(c).toLower()).arg(QChar(c).toUpper());
  return pattern;
}

}  // namespace

QString ChooseSubtitleFile(QWidget* parent) {
  QStringList patterns;
  for (const std::string& extension : SubtitleFileExtensions()) patterns << EitherCasePattern(extension);
  QFileDialog dialog(parent, Tr("添加字幕文件"), QDir::homePath());
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({Tr("字幕文件 (%1)").arg(patterns.join(' ')), Tr("所有文件 (*)")});
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool AddSubtitleFileToItem(QWidget* parent, TMediaInfo& item, const QString& path) {
  TBatchText problem;
  if (AddSubtitleFile(item, path.toStdString(), problem)) return true;
  ShowMessage(parent, QMessageBox::Warning, WindowText(problem));
  return false;
}

bool IsSubtitleFile(const QString& path) { return IsSubtitleFileName(path.toStdString()); }

void ShowSubtitlesOf(TFFPlayer& player, const TMediaInfo& item) {
  const TSubtitlePreview preview = PreviewSubtitles(item);
  // A negative stream number means that none is to be shown. Stream and text file are both set on
  // each call, so neither is left over from an item shown before.
  player.SetSubtitleStream(preview.Stream >= 0 ? preview.Stream : kNoSubtitleStream);
  player.SetTextSubtitles(preview.TextFile, preview.TextTrack);
}

}  // namespace zephrion
