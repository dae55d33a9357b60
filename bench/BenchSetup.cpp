#include "bench/BenchSetup.h"

#include <cstdio>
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

}  // namespace zephrion::bench
