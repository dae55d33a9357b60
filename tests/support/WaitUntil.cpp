#include "tests/support/WaitUntil.h"

#include "media/MainThread.h"

namespace zephrion::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    WaitAndSynchronize(std::chrono::milliseconds(5));
  }
  return true;
}

void ServeMainThreadFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) WaitAndSynchronize(std::chrono::milliseconds(5));
}

}  // namespace zephrion::test
