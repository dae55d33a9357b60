// The program's language: its texts are written in Chinese; another language is used when the locale asks
// for it and every window text of that language ships (bin/translations/*_<lang>.qm). Qt's own dialogs
// follow the same language.
#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace zephrion {

// The language the program shows for that locale: "en" style codes of a shipped translation, else
// "zh_CN" (the source texts).
QString ChooseLanguage(const QString& translationsFolder, const QLocale& locale);

// Installs the translators of the chosen language (the program's files and Qt's own qtbase file) on
// the application; they live as long as it. Returns the chosen language.
QString InstallTranslations(QCoreApplication& application, const QString& translationsFolder, const QLocale& locale);

// True while the program shows its Chinese source texts.
bool ShowsSourceLanguage(const QString& language);

}  // namespace zephrion
