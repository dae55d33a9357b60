/*
 * Turns the watched process signals into Qt signals by way of a socket pair. The handler writes
 * one byte to the end kept in WriteEnd, a global because a handler gets no object to work on. The
 * notifier then wakes ReadPending, which emits Received for each byte until the non-blocking
 * socket is empty.
 */
#include "ui/ProcessSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace zephrion {
namespace {

std::atomic<int> WriteEnd{-1};

void WriteSignalNumber(int signal) {
  // The write may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int end = WriteEnd.load();
  // A full socket already holds signals enough to act on.
  if (end >= 0 && ::write(end, &number, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

TProcessSignals::TProcessSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, Ends) != 0) {
    Ends[0] = Ends[1] = -1;
    return;
  }
  // Set before the handlers are installed, so that the first signal already finds its socket.
  WriteEnd = Ends[1];
  Notifier = new QSocketNotifier(Ends[0], QSocketNotifier::Read, this);
  connect(Notifier, &QSocketNotifier::activated, this, &TProcessSignals::ReadPending);
  struct sigaction action {};
  action.sa_handler = WriteSignalNumber;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kWatched.size(); ++i) ::sigaction(kWatched[i], &action, &Previous[i]);
}

TProcessSignals::~TProcessSignals() {
  if (Ends[0] < 0) return;
  // The old handlers go back first, so that no new signal is written to a closing socket.
  for (size_t i = 0; i < kWatched.size(); ++i) ::sigaction(kWatched[i], &Previous[i], nullptr);
  WriteEnd = -1;
  ::close(Ends[0]);
  ::close(Ends[1]);
}

void TProcessSignals::ReadPending() {
  unsigned char number = 0;
  while (::read(Ends[0], &number, 1) == 1) emit Received(number);
}

}  // namespace zephrion
