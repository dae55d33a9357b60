// Waits of the test suites that keep the main-thread call queue turning, so that a worker that waits for
// the main thread is never blocked by the test that waits for the worker.
#pragma once

#include <chrono>
#include <functional>

namespace zephrion::test {

// True as soon as Condition holds; false when Timeout passes first (the condition is asked once more at
// the end). The timeout is generous by default: it only bounds a wait that has already failed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::minutes(5));

// A step taken at every turn of the waits below as well, for suites with an event loop of their own (the
// window suites serve Qt's events there); none by default.
void SetWaitTurn(std::function<void()> turn);

// Serves the main-thread queue for a fixed time. Only for watching that nothing happens over a stretch of
// time (a paused worker stays still, no call comes after the end); waiting for something is WaitUntil's.
void ServeMainThreadFor(std::chrono::milliseconds duration);

}  // namespace zephrion::test
