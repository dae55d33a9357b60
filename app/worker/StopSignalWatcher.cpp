/*
 * Turns the watched signals into calls of a handler on a thread of its own. The constructor opens
 * a signalfd for the signals and an eventfd for quitting, then starts the thread, which sleeps in
 * poll on both. The destructor writes to the eventfd to wake it and joins it before closing the
 * descriptors it polls.
 */
#include "app/worker/StopSignalWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace zephrion {

TStopSignalWatcher::TStopSignalWatcher(const sigset_t& watched, std::function<void(int signal)> onSignal)
    : OnSignal(std::move(onSignal)) {
  SignalFd = ::signalfd(-1, &watched, SFD_CLOEXEC);
  QuitFd = ::eventfd(0, EFD_CLOEXEC);
  if (SignalFd < 0 || QuitFd < 0) {
    const int error = errno;
    if (SignalFd >= 0) ::close(SignalFd);
    if (QuitFd >= 0) ::close(QuitFd);
    throw std::runtime_error("Cannot watch the stop signals: error " + std::to_string(error));
  }
  Watcher = std::thread([this] { Watch(); });
}

TStopSignalWatcher::~TStopSignalWatcher() {
  const uint64_t one = 1;
  while (::write(QuitFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  Watcher.join();
  ::close(SignalFd);
  ::close(QuitFd);
}

void TStopSignalWatcher::Watch() {
  for (;;) {
    pollfd ends[2] = {{SignalFd, POLLIN, 0}, {QuitFd, POLLIN, 0}};
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Quit is tested before the signal: with both ready, the loop ends without another handler
    // call.
    if ((ends[1].revents & POLLIN) != 0) return;
    if ((ends[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo info{};
    if (::read(SignalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      OnSignal(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace zephrion
