// Adding files in the window: 100 generated clips (or the number given: "WindowAddBench 1000") added to the
// file list of the real main window with the program's skin (probe, information text, thumbnail, row)
// against probing them and decoding their first pictures with the batch layer's probe pool alone, with as
// many workers as the window's session uses (and, for reference, on one thread). The window is measured
// without and with the list's journal the program keeps. The runs alternate for a few rounds and the
// medians are compared, so a burst of load on a shared machine does not decide the figure. Prints the
// times, the ratios of the window to the pool of equal workers, and the longest gap between two turns of
// the window's event loop while the files were added, with the time the window's thread was busy in the
// longest gaps (on a loaded machine a gap is mostly the thread waiting for a core).
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchItem.h"
#include "batch/ProbePool.h"
#include "bench/BenchSetup.h"
#include "bench/window/WindowBenchSetup.h"
#include "media/AppFolders.h"
#include "media/Processors.h"
#include "ui/MainForm.h"
#include "ui/Skin.h"
#include "ui/VideoListFrame.h"

namespace zephrion::bench {
namespace {

constexpr int kDefaultFiles = 100;
constexpr int kRounds = 9;  // each round takes a few tenths of a second: the medians need several
constexpr double kTargetRatio = 1.3;
constexpr double kTargetGapMs = 100;

std::vector<std::string> MakeInputs(int files) {
  std::vector<std::string> inputs;
  for (int i = 0; i < files; ++i)
    inputs.push_back(BenchClip("bench/add_" + std::to_string(i) + ".avi", "mpeg4", "libmp3lame", 320, 240, 1.0));
  return inputs;
}

// Probes every input on a pool of Workers and takes the results on this thread, as the window does.
double ProbeAlone(const std::vector<std::string>& inputs, int workers) {
  const auto start = std::chrono::steady_clock::now();
  bool done = false;
  TProbePool pool(workers, {});
  pool.Probe(inputs, {}, [&](TProbeResult& result, int position, bool last) {
    if (result.Status != TProbeStatus::Accepted) std::fprintf(stderr, "not accepted: %s\n", inputs[position].c_str());
    done = last;
  });
  while (!done)
    if (!pool.DeliverReady()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TWindowAdd {
  double Seconds = 0;
  double LongestGapMs = 0;
  double LongestGapBusyMs = 0;  // of the longest gap, the time the window's thread ran
  double LongestBusyGapMs = 0;  // the most time the thread ran between two turns
  int Rows = 0;
};

// The time the calling thread has run, in milliseconds.
double ThreadBusyMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// JournalFolder: where the window keeps its list's journal (empty: it keeps none).
TWindowAdd AddInWindow(const std::vector<std::string>& inputs, TFFLogger& logger, const std::string& journalFolder) {
  TMainForm window(AppDir(), logger);
  window.show();
  if (!journalFolder.empty()) window.KeepJournal(journalFolder);
  // The window is on screen and drawn once before the clock starts: its first picture is no part of
  // adding files.
  QElapsedTimer settle;
  settle.start();
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
    if (settle.elapsed() > 10000) break;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  window.repaint();
  QApplication::processEvents();
  QStringList paths;
  for (const std::string& input : inputs) paths << QString::fromStdString(input);

  TWindowAdd measured;
  QElapsedTimer sinceTurn;
  double busyAtTurn = 0;
  QTimer turns;  // a zero timer fires once per turn of the event loop
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const double gap = sinceTurn.nsecsElapsed() / 1e6;
    const double busy = ThreadBusyMs() - busyAtTurn;
    if (gap > measured.LongestGapMs) {
      measured.LongestGapMs = gap;
      measured.LongestGapBusyMs = busy;
    }
    measured.LongestBusyGapMs = std::max(measured.LongestBusyGapMs, busy);
    sinceTurn.restart();
    busyAtTurn = ThreadBusyMs();
  });
  const auto start = std::chrono::steady_clock::now();
  sinceTurn.start();
  busyAtTurn = ThreadBusyMs();
  turns.start(0);
  window.List().AddFiles(paths);
  while (window.List().Adding() || window.List().Items().size() < static_cast<int>(inputs.size()))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  measured.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  turns.stop();
  measured.Rows = static_cast<int>(window.List().Items().size());
  window.close();  // closed normally: its journal is not left for the next window to offer
  return measured;
}

int Run(int argc, char** argv) {
  TWindowBench bench(argc, argv);
  if (!bench.LibrariesLoaded()) return 1;
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultFiles;
  TFFLogger& logger = bench.Logger();
  QTemporaryDir state;  // the journals of the windows measured
  const std::string journalFolder = QDir(state.path()).filePath("zephrion").toStdString();
  std::printf("window add bench: %d x 1 s 320x240 MPEG-4/MP3 AVI, %d rounds\n", files, kRounds);
  if (!ActivateSkin(bench.Application(), QString::fromStdString(AppDir()) + "Skin", "Snow Leopard"))
    std::printf("  (the skin was not found: the default look is measured)\n");
  const std::vector<std::string> inputs = MakeInputs(files);
  const int workers = TProbePool::DefaultWorkers();
  ProbeAlone(inputs, workers);  // warms the file cache for the runs
  std::vector<double> alone;
  std::vector<double> single;
  std::vector<double> added;
  std::vector<double> journaled;
  TWindowAdd window;
  TWindowAdd withJournal;
  const auto keepWorst = [](TWindowAdd& worst, const TWindowAdd& measured, int round) {
    if (measured.LongestGapMs > worst.LongestGapMs) {
      worst.LongestGapMs = measured.LongestGapMs;
      worst.LongestGapBusyMs = measured.LongestGapBusyMs;
    }
    worst.LongestBusyGapMs = std::max(worst.LongestBusyGapMs, measured.LongestBusyGapMs);
    worst.Rows = round == 0 ? measured.Rows : std::min(worst.Rows, measured.Rows);
  };
  for (int round = 0; round < kRounds; ++round) {
    alone.push_back(ProbeAlone(inputs, workers));
    single.push_back(ProbeAlone(inputs, 1));
    const TWindowAdd measured = AddInWindow(inputs, logger, {});
    added.push_back(measured.Seconds);
    keepWorst(window, measured, round);
    const TWindowAdd measuredWithJournal = AddInWindow(inputs, logger, journalFolder);
    journaled.push_back(measuredWithJournal.Seconds);
    keepWorst(withJournal, measuredWithJournal, round);
    std::printf("  round %d: (a) %.3f s  (1) %.3f s  (b) %.3f s  (c) %.3f s\n", round + 1, alone.back(), single.back(),
                added.back(), journaled.back());
  }
  const double aloneSeconds = Median(alone);
  window.Seconds = Median(added);
  withJournal.Seconds = Median(journaled);
  const double ratio = window.Seconds / aloneSeconds;
  const double journalRatio = withJournal.Seconds / aloneSeconds;
  std::printf("  load average at the end %s on %d cores\n", LoadAverageText().c_str(), AvailableHardwareThreads());
  std::printf("  (a) probe pool alone, %d workers        %7.3f s  (median of %d)\n", workers, aloneSeconds, kRounds);
  std::printf("  (1) probe pool alone, one worker       %7.3f s  (median of %d, for reference)\n", Median(single),
              kRounds);
  std::printf("  (b) added to the window's list (%d)     %7.3f s  (median of %d, %d rows)\n", workers, window.Seconds,
              kRounds, window.Rows);
  std::printf("  (c) the same with the list's journal      %7.3f s  (median of %d, %d rows)\n", withJournal.Seconds,
              kRounds, withJournal.Rows);
  std::printf("ratio (b) / (a)                          %5.2f  (target <= %.2f: %s)\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "ok" : "MISSED");
  std::printf("ratio (c) / (a)                          %5.2f  (target <= %.2f: %s; (c) / (b) %.2f)\n", journalRatio,
              kTargetRatio, journalRatio <= kTargetRatio ? "ok" : "MISSED", withJournal.Seconds / window.Seconds);
  const double longestGap = std::max(window.LongestGapMs, withJournal.LongestGapMs);
  std::printf(
      "longest gap between event-loop turns     %7.1f ms without, %.1f ms with the journal (target < %.0f ms: "
      "%s)\n",
      window.LongestGapMs, withJournal.LongestGapMs, kTargetGapMs, longestGap < kTargetGapMs ? "ok" : "MISSED");
  std::printf(
      "  the window's thread ran %.1f ms and %.1f ms of those gaps; at most %.1f ms and %.1f ms between turns\n",
      window.LongestGapBusyMs, withJournal.LongestGapBusyMs, window.LongestBusyGapMs, withJournal.LongestBusyGapMs);
  return ratio <= kTargetRatio && journalRatio <= kTargetRatio && longestGap < kTargetGapMs && window.Rows == files &&
                 withJournal.Rows == files
             ? 0
             : 1;
}

}  // namespace
}  // namespace zephrion::bench

int main(int argc, char** argv) {
  return zephrion::bench::RunBench([&] { return zephrion::bench::Run(argc, argv); });
}
