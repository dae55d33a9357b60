// Text, size, date and file-system helpers shared by the components. File names are UTF-8 with "/" as the
// only path delimiter (":" is an ordinary character of a Linux name); paths have no length limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zephrion {

// Days since 1899-12-30 00:00, the fraction being the time of day.
using TDateTime = double;

// The part of Text before the first Separator (all of Text when there is none). With Remove, Text keeps
// only the part after the separator (nothing when there is none).
std::string SplitAt(std::string& text, std::string_view separator, bool remove);

// "%d Byte" up to 1024 bytes, then "%.2f KB" up to 1 MiB, "%.2f MB" up to 1 GiB, else "%.2f GB".
std::string FormatFileSize(int64_t bytes);

// Seconds since 1970 UTC to local date-time, and back (rounded to whole seconds), by the time zone's
// offset at that moment.
TDateTime UnixTimeToLocal(int64_t unixSeconds);
int64_t LocalToUnixTime(TDateTime local);

// Size of an existing file, -1 when the name does not exist or is a folder.
int64_t WideFileSize(const std::string& fileName);
// True for an existing name that is not a folder.
bool WideFileExists(const std::string& fileName);
// Up to and including the last "/" ("" when there is none), and the part after it.
std::string WideExtractFilePath(const std::string& fileName);
std::string WideExtractFileName(const std::string& fileName);
// Path with a "/" at its end.
std::string WideIncludeTrailingDelimiter(const std::string& path);
// The absolute form of a name relative to the current folder, with "." and ".." resolved by text alone.
std::string WideExpandFileName(const std::string& fileName);
std::string GetWideCurrentDir();
bool SetWideCurrentDir(const std::string& folder);
// The variable's value, "" when it is not set.
std::string GetWideEnvironmentVariable(const std::string& name);

}  // namespace zephrion
