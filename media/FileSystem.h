// What the file system and the process's surroundings say about names: file sizes, existence, the current
// folder and environment variables. Names are UTF-8 with "/" as the only path delimiter.
#pragma once

#include <cstdint>
#include <string>

namespace zephrion {

// Size of an existing file, -1 when the name does not exist or is a folder.
int64_t WideFileSize(const std::string& fileName);
// True for an existing name that is not a folder.
bool WideFileExists(const std::string& fileName);
// The absolute form of a name relative to the current folder, with "." and ".." resolved by text alone.
std::string WideExpandFileName(const std::string& fileName);
std::string GetWideCurrentDir();
bool SetWideCurrentDir(const std::string& folder);
// The variable's value, "" when it is not set.
std::string GetWideEnvironmentVariable(const std::string& name);

}  // namespace zephrion
