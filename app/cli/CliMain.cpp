// zephrion-cli: the converter's system driven from a terminal.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/cli/CliVerbs.h"

namespace zephrion::cli {
namespace {

std::vector<TCliVerb>& Verbs() {
  static std::vector<TCliVerb> verbs;
  return verbs;
}

void PrintUsage() {
  std::fprintf(stderr, "usage: zephrion-cli VERB [ARGS...]\n");
  for (const TCliVerb& verb : Verbs()) std::fprintf(stderr, "  %s\n", verb.Usage);
}

}  // namespace

const std::vector<TCliVerb>& CliVerbs() { return Verbs(); }

TCliVerbRegistrar::TCliVerbRegistrar(const TCliVerb& verb) { Verbs().push_back(verb); }

}  // namespace zephrion::cli

int main(int argc, char** argv) {
  using namespace zephrion::cli;
  if (argc < 2) {
    PrintUsage();
    return 2;
  }
  for (const TCliVerb& verb : CliVerbs()) {
    if (std::strcmp(verb.Name, argv[1]) != 0) continue;
    try {
      return verb.Run(TCliArgs(argv + 2, argv + argc));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "unknown verb: %s\n", argv[1]);
  PrintUsage();
  return 2;
}
