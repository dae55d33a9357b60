// What the benchmark programs share: loading the media libraries and the clips they generate.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "media/FFLoad.h"

namespace zephrion::bench {

// Loads the set; when it fails, says why on standard error and returns false.
bool LoadBenchLibraries(TLibrarySet libraries = kEngineLibraries);

// The program's exit code: what Body returns, or 1 (after the message on standard error) when it throws.
int RunBench(const std::function<int()>& body);

// A generated clip in the test-media cache (made once, then reused).
std::string BenchClip(const std::string& fileName, const std::string& videoCodec, const std::string& audioCodec,
                      int width, int height, double seconds);

// User and system CPU seconds of this process (RUSAGE_SELF) or of its waited-for children (RUSAGE_CHILDREN).
double CpuSeconds(int who = RUSAGE_SELF);

// The middle value (the upper one of an even count); Values must not be empty.
double Median(std::vector<double> values);

// The machine's load averages over 1, 5 and 15 minutes as "a b c", "unknown" when they cannot be read.
std::string LoadAverageText();

}  // namespace zephrion::bench
