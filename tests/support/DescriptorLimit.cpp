/*
 * Counts this process's open descriptors through /proc, and lowers the soft descriptor limit until
 * the object is destroyed.
 */
#include "tests/support/DescriptorLimit.h"

#include <dirent.h>

namespace zephrion::test {

int OpenDescriptors() {
  int count = 0;
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
  ::closedir(folder);
  return count - 1;  // the folder's own
}

TDescriptorLimit::TDescriptorLimit(rlim_t soft) {
  ::getrlimit(RLIMIT_NOFILE, &Saved);
  // Copying the saved pair keeps the hard limit, so the destructor may raise the soft one again.
  rlimit lowered = Saved;
  lowered.rlim_cur = soft;
  ::setrlimit(RLIMIT_NOFILE, &lowered);
}

TDescriptorLimit::~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }

}  // namespace zephrion::test
