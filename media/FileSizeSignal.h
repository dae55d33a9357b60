#pragma once

namespace zephrion {

// A file-size limit (ulimit -f) normally ends the process with SIGXFSZ at the first write past it. Ignoring
// the signal turns that write into an EFBIG error: the task writing fails with "File too large" and every
// other task, and the program, go on.
void KeepRunningAtFileSizeLimit();

}  // namespace zephrion
