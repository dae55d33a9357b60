// The desktop program itself, killed with SIGKILL while it has a list: the next start asks in a window
// titled in the program's language whether to restore it (English, then Chinese); No and a normal close
// leave nothing, so the start after that asks nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/ScratchFolder.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/WindowSupport.h"
#include "tests/ui/X11WindowSupport.h"

namespace zephrion::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(90);  // a sanitizer build on a loaded machine starts slowly
const char* const kMainTitle = "Zephrion高清视频转换器 1.2.1";

class TProgram {
 public:
  TProgram(const std::string& home, const char* language, const QStringList& files) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) environment.remove(name);
    environment.insert("LANG", language);
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_STATE_HOME", QString::fromStdString(home + "/state"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    Process.setProcessEnvironment(environment);
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.setStandardOutputFile(QProcess::nullDevice());
    Process.start(QApplication::applicationDirPath() + "/zephrion", files);
  }
  ~TProgram() {
    if (Process.state() != QProcess::NotRunning) {
      Process.kill();
      Process.waitForFinished();
    }
  }
  QProcess Process;
};

std::string JournalTexts(const std::string& folder) {
  std::string texts;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".xml") continue;
    std::ifstream file(it->path());
    std::ostringstream text;
    text << file.rdbuf();
    texts += text.str();
  }
  return texts;
}

// The program's own window of that title (other tests on the display show windows of the same title).
uint64_t WaitForWindow(const std::string& title, const QProcess& program) {
  uint64_t window = 0;
  WaitUntil([&] { return (window = FindWindowByTitle(title, program.processId())) != 0 && WindowShown(window); },
            kStartLimit);
  return window;
}

TEST(ListJournalX11Test, AKilledProgramsListIsOfferedAtTheNextStartInItsLanguage) {
  TScratchFolder home;
  const std::string journals = home.Name("state/zephrion");
  const QString clip = Clip("journal_killed.avi");
  {
    TProgram first(home.Path(), "zh_CN.UTF-8", {clip});
    ASSERT_TRUE(
        WaitUntil([&] { return JournalTexts(journals).find("journal_killed.avi") != std::string::npos; }, kStartLimit));
    first.Process.kill();  // SIGKILL: nothing of the program's own ending runs
    ASSERT_TRUE(first.Process.waitForFinished());
  }
  {
    TProgram english(home.Path(), "en_US.UTF-8", {});
    EXPECT_NE(WaitForWindow("Restore the list", english.Process), 0u);
    english.Process.kill();  // unanswered: the list is offered again
    ASSERT_TRUE(english.Process.waitForFinished());
  }
  {
    TProgram chinese(home.Path(), "zh_CN.UTF-8", {});
    const uint64_t question = WaitForWindow("恢复列表", chinese.Process);
    ASSERT_NE(question, 0u);
    SendEscape(question);  // No
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown(question); }));
    const uint64_t main = WaitForWindow(kMainTitle, chinese.Process);
    ASSERT_NE(main, 0u);
    // Asked again while it runs: a request that reaches the window before it takes them is not lost.
    QElapsedTimer closing;
    closing.start();
    do SendCloseRequest(main);
    while (!chinese.Process.waitForFinished(2000) && closing.elapsed() < 60000);
    ASSERT_EQ(chinese.Process.state(), QProcess::NotRunning);
    EXPECT_EQ(chinese.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(chinese.Process.exitCode(), 0);
  }
  EXPECT_EQ(JournalTexts(journals), "");
  TProgram after(home.Path(), "zh_CN.UTF-8", {});
  ASSERT_NE(WaitForWindow(kMainTitle, after.Process), 0u);
  // The question would come with the window; a moment longer for a slow start.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(FindWindowByTitle("恢复列表", after.Process.processId()), 0u);
}

}  // namespace
}  // namespace zephrion::test
