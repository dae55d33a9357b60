// Every verb of zephrion-cli over damaged copies of every generated clip, each run with a time limit, and
// a table of how they ended: clean error, success, success with a broken output, crash, hang. The goal is
// no crash, no hang and no broken output reported as a plain success. An output is reopened after each
// successful run: one without a stream, or (unless the run said the input is damaged) one whose length is
// far from the input's (as the libraries see the damaged file, when they know it), is a broken output. `play` runs with
// and without video; with no display given, SDL's dummy video driver stands in for one.
//
// DamagedSweepBench [--variants N] [--jobs N] [--limit SECONDS] [--cli PATH] [--clips I,J...] [--keep DIR]
//                   [--seconds S]
// (defaults: 30 variants per clip, 4 runs at a time, 120 s, the zephrion-cli of this build, every clip of
// the generator's list by its index; --keep writes the damaged files into DIR and leaves them there;
// --seconds makes the clips that long instead of the generator's 2 s, so that more of them is damaged)
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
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
#include "media/LibraryHolders.h"
#include "media/UnicodeIO.h"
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
  std::string Output;       // the file or folder the verb writes, empty: none
  double InputSeconds = 0;  // the damaged input's length, 0: unknown
  TSweepRun Result;
  std::string Broken;  // why a successful run's output is broken, empty: it is not
};

const char* const kVerbs[] = {"info", "thumb", "convert", "engine", "play", "play-video"};

// The length (s) of a media file as the libraries see it: 0 when unknown, -1 when it cannot be opened or
// has no stream.
double MediaSeconds(const std::string& name) {
  AVFormatContext* opened = nullptr;
  if (OpenInputFormat(&opened, name, nullptr, nullptr) < 0) return -1;
  TFormatInputPtr context(opened);
  {
    std::lock_guard lock(CodecLock());
    if (av::avformat_find_stream_info(opened, nullptr) < 0 || opened->nb_streams == 0) return -1;
  }
  if (opened->duration != AV_NOPTS_VALUE && opened->duration > 0)
    return static_cast<double>(opened->duration) / AV_TIME_BASE;
  double longest = 0;
  for (unsigned i = 0; i < opened->nb_streams; ++i) {
    const AVStream* stream = opened->streams[i];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      longest = std::max(longest, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
  }
  return longest;
}

// Why the output of a successful run is broken, empty when it is not (or the verb writes none).
std::string BrokenOutput(const TRun& run) {
  if (run.Output.empty()) return {};
  std::string file = run.Output;
  if (std::filesystem::is_directory(run.Output)) {
    file.clear();
    for (const auto& entry : std::filesystem::directory_iterator(run.Output)) file = entry.path().string();
  }
  if (file.empty() || !std::filesystem::exists(file)) return "no output file";
  const double seconds = MediaSeconds(file);
  if (seconds < 0) return "the output cannot be opened or has no stream";
  const bool noted = (run.Result.Output + run.Result.Errors).find("the input is damaged") != std::string::npos;
  const bool still = std::filesystem::path(file).extension() == ".png";
  if (noted || still || run.InputSeconds <= 0) return {};
  if (seconds < run.InputSeconds / 2 || seconds > run.InputSeconds * 2 + 1) {
    char text[96];
    std::snprintf(text, sizeof text, "the output lasts %.2f s of %.2f s", seconds, run.InputSeconds);
    return text;
  }
  return {};
}

// The generator's clip, or one like it lasting Seconds (0: the generator's own).
std::string SweepClip(TTestClip clip, double seconds) {
  if (seconds <= 0) return TestMediaPath(clip);
  TClipSpec spec = ClipSpec(clip);
  const std::filesystem::path name(spec.FileName);
  spec.FileName =
      name.stem().string() + "_" + std::to_string(static_cast<int>(seconds * 1000)) + "ms" + name.extension().string();
  spec.Seconds = seconds;
  return GenerateClip(spec);
}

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
  double seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--variants") == 0) variants = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--jobs") == 0) jobs = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--limit") == 0) limit = std::stoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--cli") == 0) cli = argv[i + 1];
    if (std::strcmp(argv[i], "--clips") == 0) clips = std::string(",") + argv[i + 1] + ",";
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::stod(argv[i + 1]);
  }
  if (!bench::LoadBenchLibraries()) return 1;
  if (std::getenv("DISPLAY") == nullptr) ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  TScratchFolder scratch;
  if (!keep.empty()) std::filesystem::create_directories(keep);
  const auto place = [&](const std::string& name) { return keep.empty() ? scratch.Name(name) : keep + "/" + name; };
  std::vector<TRun> runs;
  // Each clip's foreign header comes from the next clip of the list.
  const size_t clipCount = std::size(kAllTestClips);
  for (size_t c = 0; c < clipCount; ++c) {
    if (!clips.empty() && clips.find("," + std::to_string(c) + ",") == std::string::npos) continue;
    const std::string source = SweepClip(kAllTestClips[c], seconds);
    const std::string foreign = ReadAll(SweepClip(kAllTestClips[(c + 1) % clipCount], seconds));
    const std::string base = std::filesystem::path(source).filename().string();
    const std::vector<TDamagedVariant> damaged =
        DamagedVariants(ReadAll(source), foreign, variants, static_cast<uint32_t>(c + 1));
    for (size_t v = 0; v < damaged.size(); ++v) {
      const std::string name =
          std::to_string(c) + "-" + std::to_string(v) + std::filesystem::path(source).extension().string();
      std::ofstream(place(name), std::ios::binary) << damaged[v].Bytes;
      for (const char* verb : kVerbs) {
        const std::string scratchName = place(name + "." + verb);
        const std::string written = std::string(verb) == "thumb"     ? scratchName + ".png"
                                    : std::string(verb) == "convert" ? scratchName + ".out"
                                    : std::string(verb) == "engine"  ? scratchName + ".avi"
                                                                     : "";
        runs.push_back({verb,
                        base + " " + damaged[v].Name,
                        VerbArgs(cli, verb, place(name), scratchName),
                        written,
                        std::max(0.0, MediaSeconds(place(name))),
                        {},
                        {}});
      }
    }
  }
  std::fprintf(stderr, "%zu runs of %zu clips x %d variants x %zu verbs, %d at a time, limit %d s\n", runs.size(),
               clipCount, variants, std::size(kVerbs), jobs, limit);

  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j)
    workers.emplace_back([&, j] {
      for (size_t i = next++; i < runs.size(); i = next++) {
        TRun& run = runs[i];
        run.Result = RunLimited(run.Args, place("stderr-" + std::to_string(j)), std::chrono::seconds(limit));
        if (run.Result.Outcome == TSweepOutcome::Success) run.Broken = BrokenOutput(run);
      }
    });
  for (std::thread& worker : workers) worker.join();

  // Columns: the outcomes, a successful run with a broken output counted apart from the others.
  const char* const columns[] = {"clean error", "success", "broken output", "crash", "hang"};
  const auto column = [](const TRun& run) {
    switch (run.Result.Outcome) {
      case TSweepOutcome::CleanError:
        return 0;
      case TSweepOutcome::Success:
        return run.Broken.empty() ? 1 : 2;
      case TSweepOutcome::Crash:
        return 3;
      case TSweepOutcome::Hang:
        return 4;
    }
    return 3;
  };
  std::map<std::string, std::array<int, std::size(columns)>> table;
  for (const TRun& run : runs) ++table[run.Verb][column(run)];
  std::printf("%-10s", "verb");
  for (const char* name : columns) std::printf(" %13s", name);
  std::printf("\n");
  int bad = 0;
  for (const char* verb : kVerbs) {
    std::printf("%-10s", verb);
    for (int count : table[verb]) std::printf(" %13d", count);
    std::printf("\n");
    bad += table[verb][2] + table[verb][3] + table[verb][4];
  }
  for (const TRun& run : runs) {
    const int kind = column(run);
    if (kind == 2)
      std::printf("broken output: %s %s: %s\n", run.Verb.c_str(), run.Label.c_str(), run.Broken.c_str());
    else if (kind > 2)
      std::printf("%s: %s %s\n%s\n", columns[kind], run.Verb.c_str(), run.Label.c_str(),
                  run.Result.Errors.substr(0, 2000).c_str());
  }
  return bad == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zephrion

int main(int argc, char** argv) { return zephrion::Main(argc, argv); }
