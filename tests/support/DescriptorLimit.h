// Descriptor counts of the suites that check how many files a batch keeps open.
#pragma once

#include <sys/resource.h>

namespace zephrion::test {

// The open descriptors of this process.
int OpenDescriptors();

// Lowers the soft descriptor limit for the life of the object.
class TDescriptorLimit {
 public:
  explicit TDescriptorLimit(rlim_t soft);
  ~TDescriptorLimit();
  TDescriptorLimit(const TDescriptorLimit&) = delete;
  TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;

 private:
  rlimit Saved{};
};

}  // namespace zephrion::test
