// zephrion-cli libs [--lib-dir DIR]: loads the whole library set and says where each came from.
#include <cstdio>

#include "app/cli/CliSupport.h"

namespace zephrion::cli {
namespace {

int RunLibs(const TCliArgs& arguments) {
  TCliArgs args = arguments;
  const std::string folder = TakeOption(args, "--lib-dir").value_or("");
  TCliLog log;
  if (!LoadLibrariesForCli(kAllLibraries, folder)) return 1;
  for (int i = 0; i < kLibraryCount; ++i) {
    const auto library = static_cast<TLibrary>(i);
    std::printf("%-10s %-40s %s\n", LibraryBaseName(library).c_str(), LoadedLibraryPath(library).c_str(),
                LoadedLibraryVersion(library).c_str());
  }
  return 0;
}

const TCliVerbRegistrar kRegistrar{{"libs", "libs [--lib-dir DIR]", RunLibs}};

}  // namespace
}  // namespace zephrion::cli
