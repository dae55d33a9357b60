// Common base of the media components (logger, decoder, player, encoder).
#pragma once

#include <string>

namespace zephrion {

class TFFBaseComponent {
 public:
  virtual ~TFFBaseComponent() = default;
  std::string Version;
};

}  // namespace zephrion
