/*
 * Makes damaged copies of a media file in memory, and separately runs a program under a time limit
 * and sorts how it ended into an outcome. DamagedVariants walks through the kinds of damage and
 * gives each copy a seed of its own; Damage then applies one kind and names the result after its
 * parameters. RunLimited starts the process with its output going to files, polls until it ends or
 * time runs out, and judges it from the exit status and the text in those files. The two halves
 * share no state, and nothing here writes a variant's bytes to disk.
 */
#include "tests/support/DamagedMedia.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

extern char** environ;

namespace zephrion::test {
namespace {

std::string ReadWhole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Flipped(std::string bytes, double share, std::mt19937& random) {
  // With no bytes, size() - 1 below would wrap round to a huge index.
  if (bytes.empty()) return bytes;
  // At least one flip even in a small file: 500 bytes at 0.001 would give 0, 200000 bytes give
  // 200. Places can repeat, so this is the most bytes that can differ.
  const size_t count = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(bytes.size()) * share));
  std::uniform_int_distribution<size_t> place(0, bytes.size() - 1);
  // Starts at 1 because XOR with 0 would leave the byte as it was.
  std::uniform_int_distribution<int> change(1, 255);
  for (size_t i = 0; i < count; ++i) bytes[place(random)] ^= static_cast<char>(change(random));
  return bytes;
}

}  // namespace

TDamagedVariant Damage(const std::string& bytes, TDamageKind kind, uint32_t seed, size_t amount,
                       const std::string& foreign) {
  std::mt19937 random(seed);
  TDamagedVariant variant{{}, kind, bytes};
  const size_t size = bytes.size();
  switch (kind) {
    case TDamageKind::Truncated: {
      // The upper bound of size - 1 cuts off at least one byte. For files of up to 64 bytes the
      // range collapses to 64, and the min below then keeps the copy at its full length instead of
      // growing it.
      if (amount == 0) amount = std::uniform_int_distribution<size_t>(64, std::max<size_t>(64, size - 1))(random);
      variant.Bytes.resize(std::min(amount, size));
      variant.Name = "cut-at-" + std::to_string(variant.Bytes.size());
      break;
    }
    case TDamageKind::FewFlips:
      variant.Bytes = Flipped(bytes, 0.001, random);
      variant.Name = "flips-0.1%-" + std::to_string(seed);
      break;
    case TDamageKind::ManyFlips:
      variant.Bytes = Flipped(bytes, 0.01, random);
      variant.Name = "flips-1%-" + std::to_string(seed);
      break;
    case TDamageKind::ZeroedBlock: {
      if (amount == 0) amount = std::uniform_int_distribution<size_t>(4096, 16384)(random);
      // Clipping first keeps size - amount from wrapping, so the block fits inside the file
      // wherever it starts.
      amount = std::min(amount, size);
      const size_t at = std::uniform_int_distribution<size_t>(0, size - amount)(random);
      std::fill_n(variant.Bytes.begin() + static_cast<std::ptrdiff_t>(at), amount, '\0');
      variant.Name = "zeros-" + std::to_string(amount) + "-at-" + std::to_string(at);
      break;
    }
    case TDamageKind::ForeignHeader: {
      if (amount == 0) amount = 4096;
      amount = std::min({amount, size, foreign.size()});
      // As many bytes go in as come out, so the body keeps its offsets. An empty foreign file
      // makes amount 0 and leaves the copy unchanged.
      variant.Bytes.replace(0, amount, foreign, 0, amount);
      variant.Name = "foreign-header-" + std::to_string(amount);
      break;
    }
  }
  return variant;
}

std::vector<TDamagedVariant> DamagedVariants(const std::string& bytes, const std::string& foreign, int count,
                                             uint32_t seed) {
  static const TDamageKind kKinds[] = {TDamageKind::Truncated, TDamageKind::FewFlips, TDamageKind::ManyFlips,
                                       TDamageKind::ZeroedBlock, TDamageKind::ForeignHeader};
  static const size_t kHeaderSizes[] = {2048, 4096, 16384, 65536};
  std::vector<TDamagedVariant> variants;
  for (int i = 0; i < count; ++i) {
    const TDamageKind kind = kKinds[i % 5];
    // Seeds of neighbouring sweeps stay apart up to 1000 variants: seed 2 gives 2000, 2001 and so
    // on, seed 3 starts at 3000.
    const uint32_t variantSeed = seed * 1000 + static_cast<uint32_t>(i);
    size_t amount = 0;
    if (kind == TDamageKind::Truncated && i == 0) amount = 2048;  // a download cut after its first packet
    // i / 5 is the round through the kinds: i = 4, 9, 14 and 19 take 2048, 4096, 16384 and 65536
    // bytes, and i = 24 starts again at 2048.
    if (kind == TDamageKind::ForeignHeader) amount = kHeaderSizes[(i / 5) % 4];
    variants.push_back(Damage(bytes, kind, variantSeed, amount, foreign));
  }
  return variants;
}

const char* SweepOutcomeName(TSweepOutcome outcome) {
  switch (outcome) {
    case TSweepOutcome::CleanError:
      return "clean error";
    case TSweepOutcome::Success:
      return "success";
    case TSweepOutcome::Crash:
      return "crash";
    case TSweepOutcome::Hang:
      return "hang";
  }
  return "?";
}

// argv must hold at least the program, as a path, since posix_spawn does not search PATH.
TSweepRun RunLimited(const std::vector<std::string>& argv, const std::string& errorFile, std::chrono::seconds limit) {
  TSweepRun run;
  // posix_spawn takes non-const pointers, so they point into this copy, which must stay unchanged
  // until the call.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string outputFile = errorFile + ".out";
  // Files instead of pipes: a program that writes a lot cannot block on a full pipe that nobody
  // empties.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The outcome keeps its defaults here, Crash with exit code -1.
  if (spawned != 0) {
    run.Errors = "could not start " + argv.front();
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // WNOHANG returns 0 while the child runs and its pid once it has ended, which also reaps it.
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL cannot be caught, so the blocking waitpid returns and leaves no zombie behind.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    run.Outcome = TSweepOutcome::Hang;
    run.Errors = ReadWhole(errorFile);
    return run;
  }
  run.Errors = ReadWhole(errorFile);
  run.Output = ReadWhole(outputFile);
  // Looked for in the text because a sanitizer may end the program with an ordinary exit code, or
  // report and let it run on to exit 0.
  const bool sanitizerReport =
      run.Errors.find("Sanitizer") != std::string::npos || run.Errors.find("runtime error:") != std::string::npos;
  if (!WIFEXITED(status) || sanitizerReport) {
    run.Outcome = TSweepOutcome::Crash;
    return run;
  }
  run.ExitCode = WEXITSTATUS(status);
  // Exit 0 needs no message. For other codes, output of only spaces and line breaks counts as
  // silence and therefore as a crash.
  if (run.ExitCode == 0)
    run.Outcome = TSweepOutcome::Success;
  else
    run.Outcome = (run.Errors + run.Output).find_first_not_of(" \r\n") != std::string::npos ? TSweepOutcome::CleanError
                                                                                            : TSweepOutcome::Crash;
  return run;
}

}  // namespace zephrion::test
