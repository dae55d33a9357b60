// Converting from the window against the command line: the same generated files with the catalogue's
// MP4 (H.264/AAC) profile converted (a) by "zephrion-cli convert" in a child process and (b) through the
// real main window (adding, selecting, picking the profile, converting). Prints the CPU seconds of each
// and their ratio; the window must add no work per picture when no hook is asked for.
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSetup.h"
#include "bench/window/WindowBenchSetup.h"
#include "media/AppFolders.h"
#include "tests/support/ScratchFolder.h"
#include "ui/CtrlPanelFrame.h"
#include "ui/MainForm.h"
#include "ui/VideoListFrame.h"

namespace zephrion::bench {
namespace {

constexpr int kFiles = 4;
constexpr const char* kProfileId = "mp4_h264";
// The window may use 5 % more CPU than the command line: 42 s against 40 s still passes.
constexpr double kTargetRatio = 1.05;

std::vector<std::string> MakeInputs() {
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i)
    inputs.push_back(BenchClip("bench/convert_" + std::to_string(i) + ".avi", "mpeg4", "libmp3lame", 640, 360, 10.0));
  return inputs;
}

// A fresh folder below Scratch for one side's outputs.
std::filesystem::path OutputFolder(const test::TScratchFolder& scratch, const char* name) {
  const std::filesystem::path folder = scratch.Name(name);
  std::filesystem::create_directories(folder);
  return folder;
}

// CPU seconds of the child, -1 when it failed.
double ConvertWithCli(const std::vector<std::string>& inputs, const std::filesystem::path& output) {
  std::vector<std::string> args{
      ExecutableDir() + "zephrion-cli", "convert", "--profile", kProfileId, "--out", output.string()};
  args.insert(args.end(), inputs.begin(), inputs.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until execv; the null
  // after them ends the list.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The child's time joins RUSAGE_CHILDREN once waitpid has collected it, so the difference of the
  // two readings is this child's alone.
  const double before = CpuSeconds(RUSAGE_CHILDREN);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only the child's standard output is dropped; its errors still reach the terminal.
    std::freopen("/dev/null", "w", stdout);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails. _Exit leaves without running the exit handlers or flushing
    // the buffers copied from the parent, and 127 makes the parent return -1.
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal counts as failed, just like one with a non-zero exit code.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return CpuSeconds(RUSAGE_CHILDREN) - before;
}

double ConvertInWindow(const std::vector<std::string>& inputs, const std::filesystem::path& output, TFFLogger& logger,
                       int& finished) {
  // Read before the window is built, so its start-up and the probing count, as the whole life of
  // the child does on the other side.
  const double before = CpuSeconds(RUSAGE_SELF);
  TMainForm window(AppDir(), logger);
  window.CtrlPanel().CommitOutputFolder(QString::fromStdString(output.string()));
  window.show();
  QStringList paths;
  for (const std::string& input : inputs) paths << QString::fromStdString(input);
  window.List().AddFiles(paths);
  // Waits for the end of adding and for a row per input, so that the selection below covers all
  // files. WaitForMoreEvents sleeps between events and burns no CPU that would spoil the figure.
  while (window.List().Adding() || window.List().Items().size() < static_cast<int>(inputs.size()))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  window.Action("actSelectAll")->trigger();
  // Looks up the same profile id the command line was given; the ratio means something only when
  // both sides encode alike.
  for (const auto& category : window.Adapter().General().Catalogs())
    for (const auto& profile : category->Profiles)
      if (profile->UniqueId == kProfileId) window.Adapter().SetCurrentProfile(profile.get());
  window.Action("actSelectAll")->trigger();
  window.Action("actConvert")->trigger();
  while (window.List().Converting()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  finished = 0;
  // Compares with the text for a finished conversion, translated in the row's own context so that
  // it matches in any interface language. Each match adds 1.
  for (TVideoItemFrame* row : window.List().Items()) finished += row->StateText() == TVideoItemFrame::tr("转换完成");
  return CpuSeconds(RUSAGE_SELF) - before;
}

int Run(int argc, char** argv) {
  TWindowBench bench(argc, argv);
  if (!bench.LibrariesLoaded()) return 1;
  std::printf("window convert bench: %d x 10 s 640x360 MPEG-4/MP3 AVI -> profile %s\n", kFiles, kProfileId);
  const std::vector<std::string> inputs = MakeInputs();
  const test::TScratchFolder scratch;
  const double cli = ConvertWithCli(inputs, OutputFolder(scratch, "cli"));
  int finished = 0;
  const double window = ConvertInWindow(inputs, OutputFolder(scratch, "window"), bench.Logger(), finished);
  // Checked before the division, as -1 would give a negative ratio that passes the target.
  if (cli < 0) {
    std::fprintf(stderr, "zephrion-cli convert failed\n");
    return 1;
  }
  const double ratio = window / cli;
  std::printf("  (a) zephrion-cli convert   cpu %8.2f s\n", cli);
  std::printf("  (b) the window             cpu %8.2f s  (%d of %d finished)\n", window, finished, kFiles);
  std::printf("ratio (b) / (a)              %5.3f  (target <= %.2f: %s)\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "ok" : "MISSED");
  // The count matters as much as the ratio: a window that left files unconverted would use less
  // CPU and look better.
  return ratio <= kTargetRatio && finished == kFiles ? 0 : 1;
}

}  // namespace
}  // namespace zephrion::bench

int main(int argc, char** argv) {
  return zephrion::bench::RunBench([&] { return zephrion::bench::Run(argc, argv); });
}
