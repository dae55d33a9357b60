// Where the program finds its data and libraries, and where output goes by default.
#pragma once

#include <string>

namespace zephrion {

// The folder of the running executable, with a trailing "/".
std::string ExecutableDir();

// The folder of the profile catalogue: the current directory when it holds "Profile/general.xml", else the
// executable's folder; trailing "/". The program's other data (Skin/, Resource/, translations/) is always
// taken from the executable's folder.
std::string AppDir();

// The XDG documents folder ("~/Documents" when it is not configured), without a trailing "/".
std::string DocumentsDir();

}  // namespace zephrion
