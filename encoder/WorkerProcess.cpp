/*
 * Starts a worker program with posix_spawn, keeps the parent's end of its channel and collects the
 * way it ended. The constructor makes the channel, describes the child's descriptors and signals
 * in a TSpawnSetup and spawns. Child and Reaped are the state that signalling and waiting share:
 * once Wait has collected the child, signals are dropped and later waits answer from the stored
 * record. The destructor kills and waits if nobody waited before.
 */
#include "encoder/WorkerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace zephrion {
namespace {

// Signal dispositions the worker starts with: the caller's ignored ones (SIGPIPE, say) are not inherited.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD};

// Ties both spawn records to a scope, so they are destroyed even when the constructor throws after
// a failed spawn.
class TSpawnSetup {
 public:
  TSpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
};

}  // namespace

std::string UnexpectedEndText(const TWorkerExit& exit) {
  if (exit.Signalled)
    return "The conversion stopped unexpectedly (signal " + std::to_string(exit.Code) + ": " + ::strsignal(exit.Code) +
           ")";
  return "The conversion stopped unexpectedly (exit code " + std::to_string(exit.Code) + ")";
}

std::string WorkerProgramPath() {
  std::error_code error;
  // If the link cannot be read, self stays empty and the result is the bare name, a path relative
  // to the current folder.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "zephrion-worker").string();
}

TWorkerProcess::TWorkerProcess(const std::string& program, const std::string& libraryFolder) {
  TChannelPair pair = MakeChannelPair();
  ParentEnd = std::make_unique<TWorkerChannel>(pair.Parent);
  // dup2 onto the same number would keep close-on-exec set.
  if (pair.Child == kWorkerChannelFd) {
    const int moved = ::fcntl(pair.Child, F_DUPFD_CLOEXEC, kWorkerChannelFd + 1);
    ::close(pair.Child);
    pair.Child = moved;
  }
  TSpawnSetup setup;
  // The child runs these actions in the order they are added: the channel must be on 3 before
  // everything from 4 up is closed, which may include its old number.
  posix_spawn_file_actions_adddup2(&setup.Actions, pair.Child, kWorkerChannelFd);
  posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Whatever else the caller holds open (other tasks' files, other workers' channels) stays with it.
  posix_spawn_file_actions_addclosefrom_np(&setup.Actions, kWorkerChannelFd + 1);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : kDefaultSignals) sigaddset(&defaults, signal);
  // A signal mask survives exec, so without this a signal blocked in the calling thread would stay
  // blocked in the worker.
  posix_spawnattr_setsigmask(&setup.Attributes, &none);
  posix_spawnattr_setsigdefault(&setup.Attributes, &defaults);
  posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string parent = std::to_string(::getpid());
  std::vector<char*> argv{const_cast<char*>(program.c_str()),       const_cast<char*>("--parent"),
                          const_cast<char*>(parent.c_str()),        const_cast<char*>("--lib-dir"),
                          const_cast<char*>(libraryFolder.c_str()), nullptr};
  // The error number is the return value, not errno.
  const int result = ::posix_spawn(&Child, program.c_str(), &setup.Actions, &setup.Attributes, argv.data(), environ);
  ::close(pair.Child);
  if (result != 0)
    throw std::runtime_error("Cannot start the conversion worker " + program + ": " + std::strerror(result));
}

TWorkerProcess::~TWorkerProcess() {
  if (!Reaped) {
    Kill(SIGKILL);
    Wait();
  }
}

void TWorkerProcess::Kill(int signal) {
  // Never a group or every process: only the child this object started and has not reaped.
  if (!Reaped && Child > 0) ::kill(Child, signal);
}

TWorkerExit TWorkerProcess::Wait() {
  if (Reaped) return Ended;
  int status = 0;
  while (::waitpid(Child, &status, 0) < 0 && errno == EINTR) {
  }
  // From here the kernel may give the pid to another process; Reaped keeps Kill and the destructor
  // away from it.
  Reaped = true;
  if (WIFSIGNALED(status))
    Ended = {true, WTERMSIG(status)};
  else
    Ended = {false, WEXITSTATUS(status)};
  return Ended;
}

}  // namespace zephrion
