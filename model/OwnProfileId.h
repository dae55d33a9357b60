// The ids of the user's own profiles, which become the names of their files.
#pragma once

#include <string>

namespace zephrion {

// Empty when Id may name an own profile: 1 to 64 of the letters a-z and A-Z, the digits, "_" and "-", not
// beginning with "-". Else a text for the user.
std::string OwnProfileIdRefusal(const std::string& id);

}  // namespace zephrion
