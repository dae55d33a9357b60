/*
 * Swaps XDG_CONFIG_HOME for the scratch folder's path and back again, removing it at the end if it
 * was not set before.
 */
#include "tests/support/ScratchConfigHome.h"

#include <cstdlib>

namespace zephrion::test {

TScratchConfigHome::TScratchConfigHome() {
  if (const char* previous = std::getenv("XDG_CONFIG_HOME")) Previous = previous;
  ::setenv("XDG_CONFIG_HOME", Folder.Path().c_str(), 1);
}

TScratchConfigHome::~TScratchConfigHome() {
  if (Previous)
    ::setenv("XDG_CONFIG_HOME", Previous->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace zephrion::test
