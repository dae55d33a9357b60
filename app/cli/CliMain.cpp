// zephrion-cli: the converter's system driven from a terminal.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/cli/CliSupport.h"
#include "app/cli/CliVerbs.h"

namespace zephrion::cli {
namespace {

// The verbs' registrars run during static initialization, whose order across source files is not
// fixed. A static inside the function is built by the first call, so the list exists whichever
// registrar comes first.
std::vector<TCliVerb>& Verbs() {
  static std::vector<TCliVerb> verbs;
  return verbs;
}

void PrintUsage(std::FILE* stream) {
  std::fprintf(stream, "usage: zephrion-cli VERB [ARGS...]\n       zephrion-cli VERB --help | --help | --version\n");
  for (const TCliVerb& verb : Verbs()) std::fprintf(stream, "  %s\n", verb.Usage);
}

bool AsksForHelp(const TCliArgs& args) {
  return std::find(args.begin(), std::find(args.begin(), args.end(), "--"), "--help") != args.end();
}

}  // namespace

const std::vector<TCliVerb>& CliVerbs() { return Verbs(); }

// Copies the struct but not its texts: Name, Usage and Notes are bare pointers and must stay valid
// until the program ends, as string literals do.
TCliVerbRegistrar::TCliVerbRegistrar(const TCliVerb& verb) { Verbs().push_back(verb); }

}  // namespace zephrion::cli

int main(int argc, char** argv) {
  using namespace zephrion::cli;
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("zephrion-cli %s\n", ZEPHRION_VERSION);
    return 0;
  }
  InstallSignalHandling();
  for (const TCliVerb& verb : CliVerbs()) {
    if (std::strcmp(verb.Name, argv[1]) != 0) continue;
    const TCliArgs args(argv + 2, argv + argc);
    if (AsksForHelp(args)) {
      std::printf("usage: zephrion-cli %s\n", verb.Usage);
      if (verb.Notes != nullptr) std::printf("%s\n", verb.Notes);
      return 0;
    }
    try {
      // A recorded signal decides the exit code on both paths, so a verb stopped by SIGTERM ends
      // with 143 whether Run returned or threw.
      return ExitCodeAfterSignals(verb.Run(args));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return ExitCodeAfterSignals(1);
    }
  }
  std::fprintf(stderr, "unknown verb: %s\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
