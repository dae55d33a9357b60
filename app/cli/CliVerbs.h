// The verbs of the command-line front end. Each verb lives in its own file and registers itself.
#pragma once

#include <string>
#include <vector>

namespace zephrion::cli {

using TCliArgs = std::vector<std::string>;

struct TCliVerb {
  const char* Name;
  const char* Usage;  // one line: the verb and its arguments
  int (*Run)(const TCliArgs& args);
  const char* Notes = nullptr;  // lines after the usage of "VERB --help": what its values mean
};

const std::vector<TCliVerb>& CliVerbs();

struct TCliVerbRegistrar {
  explicit TCliVerbRegistrar(const TCliVerb& verb);
};

}  // namespace zephrion::cli
