// Where the program finds its data and libraries, and where output goes by default.
#pragma once

#include <string>

namespace zephrion {

// The folder of the running executable, with a trailing "/".
std::string ExecutableDir();

// The current directory when it holds "Profile/general.xml", else the executable's folder; trailing "/".
std::string AppDir();

// The XDG documents folder ("~/Documents" when it is not configured), without a trailing "/".
std::string DocumentsDir();

}  // namespace zephrion
