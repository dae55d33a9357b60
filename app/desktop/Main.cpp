// zephrion: the desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdlib>

#include "model/PfDataAdapter.h"

namespace {

const char kCaption[] = "Zephrion高清视频转换器 1.2.1";

// What the catalogue holds, for the window until the workspace exists.
QString CatalogueSummary(const zephrion::TGeneral& general) {
  int profiles = 0;
  for (const auto& category : general.Catalogs()) profiles += static_cast<int>(category->Profiles.size());
  return QString::fromUtf8("%1\n\n输出配置: %2 类, %3 个")
      .arg(QString::fromUtf8(kCaption))
      .arg(general.Catalogs().size())
      .arg(profiles);
}

}  // namespace

int main(int argc, char** argv) {
  // The player embeds SDL in native X11 windows: run on X11 (XWayland included) unless told otherwise.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 0);
  QApplication application(argc, argv);
  zephrion::TPfDataAdapter adapter;  // loads the profile catalogue

  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8(kCaption));
  auto* banner = new QLabel(CatalogueSummary(adapter.General()), &window);  // owned by the window
  banner->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(banner);
  window.resize(1024, 700);
  window.show();
  // A catalogue that failed to load leaves an empty one: files can still be inspected and previewed.
  if (!adapter.LoadError().empty())
    QMessageBox::warning(&window, QString::fromUtf8(kCaption), QString::fromStdString(adapter.LoadError()));
  return application.exec();
}
