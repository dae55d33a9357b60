// The signals that end the desktop program (SIGTERM, SIGHUP, SIGINT) as a Qt signal on the main thread:
// the process's handler only writes the signal's number into a socket pair that the event loop watches.
#pragma once

#include <signal.h>

#include <QObject>
#include <array>

class QSocketNotifier;

namespace zephrion {

class TProcessSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers (one watcher at a time).
  explicit TProcessSignals(QObject* parent = nullptr);
  // Puts back the handlers it found.
  ~TProcessSignals() override;
  TProcessSignals(const TProcessSignals&) = delete;
  TProcessSignals& operator=(const TProcessSignals&) = delete;

  static constexpr std::array<int, 3> kWatched{SIGTERM, SIGHUP, SIGINT};

 signals:
  void Received(int signal);

 private:
  void ReadPending();

  int Ends[2] = {-1, -1};  // read, write
  QSocketNotifier* Notifier = nullptr;
  std::array<struct sigaction, kWatched.size()> Previous{};
};

}  // namespace zephrion
