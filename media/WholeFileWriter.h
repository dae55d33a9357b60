// Writing a whole small file (a picture) so that its name never holds a part of it: the bytes go to a
// temporary file in the same folder (".zephrion-" and eight letters or digits), which takes the name only once
// every byte is written and on the disk. The writer holds a lock on its temporary until then, so a temporary
// without a lock was left by a writer that is gone (killed in the middle).
#pragma once

#include <string>
#include <string_view>

namespace zephrion {

// Writes Bytes as the whole content of FileName, replacing a file of that name. 0, or the errno of the step
// that failed (ENOSPC a full disk, EFBIG a file-size limit, EACCES no permission, ENOTDIR a folder on the way
// that is a file, EISDIR a folder of that name): then nothing of the new file is left and a file that had
// the name keeps its content.
int WriteWholeFile(const std::string& fileName, std::string_view bytes);

// Removes the temporaries of that name pattern in Folder that no writer holds any more; other files (and
// temporaries being written) are left alone. The number removed.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace zephrion
