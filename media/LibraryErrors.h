// Texts for the libraries' error codes, and the program's own codes among them.
#pragma once

#include <string>

#include "media/Av.h"

namespace zephrion {

// The program's own code for a local input that is neither a file nor a device (a named pipe, a socket):
// opening one would wait for a writer that may never come.
inline constexpr int kErrorNotAFile = FFERRTAG('Z', 'N', 'F', 'L');

// Name + ": " + the text for a library error code; a code without one reads "Error number %d occurred",
// followed by the library's own description in parentheses when it has one
// ("Error number -28 occurred (No space left on device)").
std::string LibraryErrorText(const std::string& name, int code);

}  // namespace zephrion
