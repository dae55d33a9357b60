// Damaged copies of media files and a time-limited run of a program over them: what the damaged-file
// sweeps (a test and a benchmark) share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zephrion::test {

enum class TDamageKind {
  Truncated,     // cut at an offset (Amount: bytes kept)
  FewFlips,      // 0.1 % of the bytes changed
  ManyFlips,     // 1 % of the bytes changed
  ZeroedBlock,   // a block of zeros (Amount: its size) at a random place
  ForeignHeader  // the first Amount bytes are another container's
};

struct TDamagedVariant {
  std::string Name;  // kind and parameters, e.g. "flips-0.1%-3"
  TDamageKind Kind;
  std::string Bytes;
};

// One damaged copy of Bytes; Foreign is the other container's file for ForeignHeader. Seed picks the
// places; Amount as above (0: chosen from Seed).
TDamagedVariant Damage(const std::string& bytes, TDamageKind kind, uint32_t seed, size_t amount = 0,
                       const std::string& foreign = {});

// Count variants of every kind in turn (truncations at 2 KB and random offsets, 0.1 % and 1 % flips, zeroed
// blocks, Foreign's header on the body), reproducible from Seed.
std::vector<TDamagedVariant> DamagedVariants(const std::string& bytes, const std::string& foreign, int count,
                                             uint32_t seed);

// How a program run over a damaged file ended.
enum class TSweepOutcome {
  CleanError,  // a non-zero exit with a message
  Success,     // exit 0
  Crash,       // a signal, a sanitizer report, or a non-zero exit without a message
  Hang         // still running at the time limit (then killed)
};
const char* SweepOutcomeName(TSweepOutcome outcome);

struct TSweepRun {
  TSweepOutcome Outcome = TSweepOutcome::Crash;
  int ExitCode = -1;
  std::string Errors;  // what the program wrote on standard error
  std::string Output;  // and on standard output
};

// Runs Argv (the program first), its standard error kept in ErrorFile and its standard output in
// ErrorFile + ".out". A non-zero exit counts as clean when the program said something on either.
TSweepRun RunLimited(const std::vector<std::string>& argv, const std::string& errorFile, std::chrono::seconds limit);

}  // namespace zephrion::test
