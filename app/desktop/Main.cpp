// zephrion: the desktop program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstdlib>

int main(int argc, char** argv) {
  // The player embeds SDL in native X11 windows: run on X11 (XWayland included) unless told otherwise.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 0);
  QApplication application(argc, argv);
  QMainWindow window;
  const QString caption = QString::fromUtf8("Zephrion高清视频转换器 1.2.1");
  window.setWindowTitle(caption);
  auto* banner = new QLabel(caption, &window);  // owned by the window
  banner->setAlignment(Qt::AlignCenter);
  window.setCentralWidget(banner);
  window.resize(1024, 700);
  window.show();
  return application.exec();
}
