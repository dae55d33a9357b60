/*
 * Turns load failures and exceptions into messages on standard error, passes clip settings to the
 * test-media generator, and reads CPU time and machine load from the system.
 */
#include "bench/BenchSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/support/TestMedia.h"

namespace zephrion::bench {

bool LoadBenchLibraries(TLibrarySet libraries) {
  if (LoadLibs(libraries)) return true;
  std::fprintf(stderr, "cannot load the media libraries: %s\n", GetLastLoadError().c_str());
  return false;
}

int RunBench(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

std::string BenchClip(const std::string& fileName, const std::string& videoCodec, const std::string& audioCodec,
                      int width, int height, double seconds) {
  test::TClipSpec spec;
  spec.FileName = fileName;
  spec.VideoCodec = videoCodec;
  spec.AudioCodec = audioCodec;
  spec.Width = width;
  spec.Height = height;
  spec.Seconds = seconds;
  return test::GenerateClip(spec);
}

// The counters are running totals, so the cost of a piece of work is the difference between two
// calls.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Values is a sorted copy, so the caller's order stays. Four values give index 2, the third
  // smallest.
  return values[values.size() / 2];
}

std::string LoadAverageText() {
  double load[3] = {0, 0, 0};
  // getloadavg returns how many averages it filled in, or -1; fewer than three counts as unknown.
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace zephrion::bench
