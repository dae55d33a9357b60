/*
 * Sets SIGXFSZ to ignored for the whole process, not one thread.
 */
#include "media/FileSizeSignal.h"

#include <csignal>

namespace zephrion {

void KeepRunningAtFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zephrion
