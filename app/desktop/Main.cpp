// zephrion: the desktop program.
#include <QApplication>
#include <QMainWindow>
#include <cstdlib>

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "xcb", 0);
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8("Zephrion高清视频转换器 1.2.1"));
  window.resize(1024, 700);
  window.show();
  return application.exec();
}
