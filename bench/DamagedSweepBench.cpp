// Every verb of zephrion-cli over damaged copies of every generated clip, each run with a time limit, and
// a table of how they ended: clean error, success, crash, hang. The goal is no crash and no hang.
//
// DamagedSweepBench [--variants N] [--jobs N] [--limit SECONDS] [--cli PATH] [--clips I,J...] [--keep DIR]
//                   [--verbs NAME,NAME...]
// (defaults: 30 variants per clip, 4 runs at a time, 120 s, the zephrion-cli of this build, every clip of
// the generator's list by its index, every verb; --keep writes the damaged files into DIR and leaves them there)
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSetup.h"
#include "media/FFLoad.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestMedia.h"

namespace zephrion {
namespace {

using namespace zephrion::test;

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TRun {
  std::string Verb;
  std::string Label;  // clip and variant
  std::vector<std::string> Args;
  TSweepRun Result;
};

// "play-video" shows the pictures too: in the player's own window, or with SDL's dummy video driver when no
// display is set.
const char* const kVerbs[] = {"info", "thumb", "convert", "engine", "play", "play-video"};

std::vector<std::string> VerbArgs(const std::string& cli, const std::string& verb, const std::string& input,
                                  const std::string& scratch) {
  if (verb == "info") return {cli, "info", input};
  if (verb == "thumb") return {cli, "thumb", input, scratch + ".png"};
  if (verb == "convert") return {cli, "convert", "--profile", "mp4_h264", "--out", scratch + ".out", input};
  if (verb == "play") return {cli, "play", input, "--no-video"};
  if (verb == "play-video") return {cli, "play", input};
  return {cli, "engine", "-i", input, "-vcodec", "mpeg4", "-acodec", "libmp3lame", "-y", scratch + ".avi"};
}

int Main(int argc, char** argv) {
  int variants = 30;
  int jobs = 4;
  int limit = 120;
  std::string cli = ZEPHRION_CLI_PATH;
  std::string clips;
  std::string keep;
  std::string verbs;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--variants") == 0) variants = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--jobs") == 0) jobs = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--limit") == 0) limit = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--cli") == 0) cli = argv[i + 1];
    if (std::strcmp(argv[i], "--clips") == 0) clips = std::string(",") + argv[i + 1] + ",";
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
    if (std::strcmp(argv[i], "--verbs") == 0) verbs = std::string(",") + argv[i + 1] + ",";
  }
  if (!bench::LoadBenchLibraries()) return 1;
  TScratchFolder scratch;
  if (!keep.empty()) std::filesystem::create_directories(keep);
  const auto place = [&](const std::string& name) { return keep.empty() ? scratch.Name(name) : keep + "/" + name; };
  std::vector<TRun> runs;
  // Each clip's foreign header comes from the next clip of the list.
  const size_t clipCount = std::size(kAllTestClips);
  for (size_t c = 0; c < clipCount; ++c) {
    if (!clips.empty() && clips.find("," + std::to_string(c) + ",") == std::string::npos) continue;
    const std::string source = TestMediaPath(kAllTestClips[c]);
    const std::string foreign = ReadAll(TestMediaPath(kAllTestClips[(c + 1) % clipCount]));
    const std::string base = std::filesystem::path(source).filename().string();
    const std::vector<TDamagedVariant> damaged =
        DamagedVariants(ReadAll(source), foreign, variants, static_cast<uint32_t>(c + 1));
    for (size_t v = 0; v < damaged.size(); ++v) {
      const std::string name =
          std::to_string(c) + "-" + std::to_string(v) + std::filesystem::path(source).extension().string();
      std::ofstream(place(name), std::ios::binary) << damaged[v].Bytes;
      for (const char* verb : kVerbs) {
        if (!verbs.empty() && verbs.find("," + std::string(verb) + ",") == std::string::npos) continue;
        runs.push_back(
            {verb, base + " " + damaged[v].Name, VerbArgs(cli, verb, place(name), place(name + "." + verb)), {}});
      }
    }
  }
  std::fprintf(stderr, "%zu runs of %zu clips x %d variants x %zu verbs, %d at a time, limit %d s\n", runs.size(),
               clipCount, variants, std::size(kVerbs), jobs, limit);

  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j)
    workers.emplace_back([&, j] {
      for (size_t i = next++; i < runs.size(); i = next++)
        runs[i].Result = RunLimited(runs[i].Args, place("stderr-" + std::to_string(j)), std::chrono::seconds(limit));
    });
  for (std::thread& worker : workers) worker.join();

  std::map<std::string, std::map<TSweepOutcome, int>> table;
  for (const TRun& run : runs) ++table[run.Verb][run.Result.Outcome];
  const TSweepOutcome outcomes[] = {TSweepOutcome::CleanError, TSweepOutcome::Success, TSweepOutcome::Crash,
                                    TSweepOutcome::Hang};
  std::printf("%-8s", "verb");
  for (TSweepOutcome outcome : outcomes) std::printf(" %12s", SweepOutcomeName(outcome));
  std::printf("\n");
  int bad = 0;
  for (const char* verb : kVerbs) {
    std::printf("%-8s", verb);
    for (TSweepOutcome outcome : outcomes) std::printf(" %12d", table[verb][outcome]);
    std::printf("\n");
    bad += table[verb][TSweepOutcome::Crash] + table[verb][TSweepOutcome::Hang];
  }
  for (const TRun& run : runs)
    if (run.Result.Outcome == TSweepOutcome::Crash || run.Result.Outcome == TSweepOutcome::Hang)
      std::printf("%s: %s %s\n%s\n", SweepOutcomeName(run.Result.Outcome), run.Verb.c_str(), run.Label.c_str(),
                  run.Result.Errors.substr(0, 2000).c_str());
  return bad == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zephrion

int main(int argc, char** argv) { return zephrion::Main(argc, argv); }
