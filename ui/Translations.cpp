/*
 * Picks the interface language from the locale and the translation files on disk, then installs
 * the matching translators. InstallTranslations calls ChooseLanguage first, and the code it
 * returns decides which files are loaded and which default locale is set.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace zephrion {
namespace {

constexpr char kSourceLanguage[] = "zh_CN";

// The program's translation files of one language ("main_en.qm", "panels_en.qm" ...).
QStringList TranslationFiles(const QString& folder, const QString& language) {
  return QDir(folder).entryList({"*_" + language + ".qm"}, QDir::Files, QDir::Name);
}

}  // namespace

bool ShowsSourceLanguage(const QString& language) { return language.startsWith("zh"); }

QString ChooseLanguage(const QString& translationsFolder, const QLocale& locale) {
  // Any Chinese locale, zh_TW included, gets the source texts without a look at the folder.
  if (locale.language() == QLocale::Chinese) return kSourceLanguage;
  // Full name first ("en_US"), then the language alone ("en").
  const QString full = locale.name();
  const QString language = full.section('_', 0, 0);
  for (const QString& candidate : {full, language})
    if (!candidate.isEmpty() && !TranslationFiles(translationsFolder, candidate).isEmpty()) return candidate;
  return kSourceLanguage;
}

QString InstallTranslations(QCoreApplication& application, const QString& translationsFolder, const QLocale& locale) {
  const QString language = ChooseLanguage(translationsFolder, locale);
  QStringList files;
  if (!ShowsSourceLanguage(language))
    for (const QString& name : TranslationFiles(translationsFolder, language))
      files << QDir(translationsFolder).filePath(name);
  // Qt's own file is wanted for the source language too, so it is added outside the condition.
  files << QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_" + language + ".qm");
  for (const QString& file : files) {
    auto translator = std::make_unique<QTranslator>();
    // A file that fails to load is skipped, and its translator is deleted with the unique_ptr.
    if (!translator->load(file)) continue;
    translator->setParent(&application);  // owned by the application from here on
    QCoreApplication::installTranslator(translator.release());
  }
  QLocale::setDefault(ShowsSourceLanguage(language) ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(language));
  return language;
}

}  // namespace zephrion
