// XDG_CONFIG_HOME pointed at a fresh folder while the object lives (the user's own profiles go below it),
// the previous value put back afterwards. Programs the test starts meanwhile inherit it.
#pragma once

#include <optional>
#include <string>

#include "tests/support/ScratchFolder.h"

namespace zephrion::test {

class TScratchConfigHome {
 public:
  TScratchConfigHome();
  ~TScratchConfigHome();
  TScratchConfigHome(const TScratchConfigHome&) = delete;
  TScratchConfigHome& operator=(const TScratchConfigHome&) = delete;

  // The folder of the own profiles, without a trailing "/".
  std::string OwnProfiles() const { return Folder.Name("zephrion"); }

 private:
  TScratchFolder Folder;
  std::optional<std::string> Previous;
};

}  // namespace zephrion::test
