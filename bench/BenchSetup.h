// What the benchmark programs share: loading the media libraries and the clips they generate.
#pragma once

#include <functional>
#include <string>

#include "media/FFLoad.h"

namespace zephrion::bench {

// Loads the set; when it fails, says why on standard error and returns false.
bool LoadBenchLibraries(TLibrarySet libraries = kEngineLibraries);

// The program's exit code: what Body returns, or 1 (after the message on standard error) when it throws.
int RunBench(const std::function<int()>& body);

// A generated clip in the test-media cache (made once, then reused).
std::string BenchClip(const std::string& fileName, const std::string& videoCodec, const std::string& audioCodec,
                      int width, int height, double seconds);

}  // namespace zephrion::bench
