// zephrion: the desktop program. "zephrion [--any-input] [FILE|FOLDER...]" opens the converter with the
// given files in its list.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "media/AppFolders.h"
#include "media/FFLog.h"
#include "media/FileSizeSignal.h"
#include "ui/LoadForm.h"
#include "ui/MainForm.h"
#include "ui/MainThreadWake.h"
#include "ui/PreviewerForm.h"
#include "ui/ProcessSignals.h"
#include "ui/Skin.h"
#include "ui/Translations.h"
#include "ui/VideoListFrame.h"

namespace {

constexpr int kSplashMs = 1000;

}  // namespace

int main(int argc, char** argv) {
  // The player embeds SDL in native X11 windows: run on X11 (XWayland included) unless told otherwise.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 0);
  zephrion::KeepRunningAtFileSizeLimit();  // a size limit fails that conversion, not the program
  QApplication application(argc, argv);
  QApplication::setApplicationName("zephrion");
  QApplication::setApplicationVersion("1.2.1");
  QApplication::setDesktopFileName("zephrion");

  bool anyInput = false;
  QStringList files;
  const QStringList arguments = QApplication::arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--any-input")
      anyInput = true;
    else
      files << QDir::current().absoluteFilePath(arguments[i]);
  }

  const std::string appDir = zephrion::AppDir();  // the catalogue's folder
  // The program's own data (skin, pictures) is next to the programs, whatever the current folder.
  const QString dataFolder = QString::fromStdString(zephrion::ExecutableDir());
  zephrion::InstallTranslations(application, QString::fromStdString(zephrion::ExecutableDir()) + "translations",
                                QLocale::system());
  zephrion::TMainThreadWake wake;
  zephrion::TFFLogger logger;          // its lines reach the control panel's log
  zephrion::InstallPreviewerWindow();  // the conversions' floating preview

  auto* splash = new zephrion::TLoadForm(dataFolder);  // deletes itself when it has faded out
  splash->show();
  splash->repaint();
  QApplication::processEvents();

  zephrion::TMainForm window(appDir, logger);
  window.List().SetAnyInput(anyInput);
  window.Action("actAnyInput")->setChecked(anyInput);
  zephrion::ActivateSkin(application, dataFolder + "Skin", "Snow Leopard");

  // SIGTERM, SIGHUP and SIGINT end the program once a running conversion has stopped and finalised its
  // outputs.
  zephrion::TProcessSignals endSignals;
  QObject::connect(&endSignals, &zephrion::TProcessSignals::Received, &window, &zephrion::TMainForm::EndBySignal);
  QObject::connect(&window, &zephrion::TMainForm::ReadyToEnd, &application, &QApplication::exit);

  QTimer::singleShot(kSplashMs, &window, [&window, splash, files] {
    splash->FadeOutAndClose();
    window.show();
    window.AddStartFiles(files);
  });
  return application.exec();
}
