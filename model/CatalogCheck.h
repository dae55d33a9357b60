// Validation of a whole catalogue tree against the loaded media libraries: every file parses, the
// default choices exist, value lists match, every codec is an encoder of the right kind that opens with
// the values offered, and every extension has a muxer that takes the codecs its profile sends to it.
#pragma once

#include <string>
#include <vector>

namespace zephrion {

struct TCatalogProblem {
  std::string File;  // the file the problem is in
  std::string Text;
};

// Reads AppDir + "Profile/general.xml" and all it refers to, and the user's own profiles (a file that cannot
// be read is a problem too). Needs avutil, avcodec and avformat loaded.
std::vector<TCatalogProblem> CheckCatalog(const std::string& appDir);

}  // namespace zephrion
