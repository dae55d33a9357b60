// zephrion-cli info FILE...: the decoder's information report of each file.
#include <cstdio>

#include "app/cli/CliSupport.h"
#include "decode/FFDecoder.h"

namespace zephrion::cli {
namespace {

int RunInfo(const TCliArgs& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: zephrion-cli info FILE...\n");
    return 2;
  }
  // The verb prints the decoder's own messages; library chatter stays out of the way.
  TCliLog log(llQuiet);
  if (!LoadLibrariesForCli(kEngineLibraries)) return 1;
  int result = 0;
  for (const std::string& file : args) {
    TFFDecoder decoder;
    if (decoder.LoadFile(file)) {
      std::fputs(decoder.GetFileInfoText().c_str(), stdout);
    } else {
      std::fprintf(stderr, "%s\n", decoder.LastErrorMessage().c_str());
      result = 1;
    }
  }
  return result;
}

const TCliVerbRegistrar kRegistrar{{"info", "info FILE...", RunInfo}};

}  // namespace
}  // namespace zephrion::cli
