/*
 * Both waits poll on the calling thread, and between two looks at the clock Turn gives the
 * main-thread queue 5 ms and then runs the optional extra step.
 */
#include "tests/support/WaitUntil.h"

#include "media/MainThread.h"

namespace zephrion::test {
namespace {

std::function<void()>& WaitTurn() {
  static std::function<void()> turn;
  return turn;
}

void Turn() {
  WaitAndSynchronize(std::chrono::milliseconds(5));
  if (WaitTurn()) WaitTurn()();
}

}  // namespace

// The step stays set for all later waits until it is replaced; an empty function turns it off.
void SetWaitTurn(std::function<void()> turn) { WaitTurn() = std::move(turn); }

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    Turn();
  }
  return true;
}

void ServeMainThreadFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) Turn();
}

}  // namespace zephrion::test
