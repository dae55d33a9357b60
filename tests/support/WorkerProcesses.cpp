/*
 * Workers are found by scanning /proc in two ways. ForEachWorker goes by parent PID and command
 * name, so it sees only current children, and it serves WaitForWorkerReading and CountWorkers.
 * LiveWorkersOf goes by the command line instead, which still names the original parent after that
 * process has gone. Processes may end during a scan, so a stat file that can't be read just means
 * the entry is skipped.
 */
#include "tests/support/WorkerProcesses.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <system_error>
#include <thread>

namespace zephrion::test {
namespace {

namespace fs = std::filesystem;

// The parent and the command name of a process, from /proc/PID/stat ("pid (comm) state ppid ...").
bool ReadStat(const fs::path& process, pid_t& parent, std::string& name) {
  std::ifstream stat(process / "stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t open = text.find('(');
  // The command name may itself contain spaces and parentheses, so the last ")" ends it and the
  // fields are parsed only from there.
  const size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = text.substr(open + 1, close - open - 1);
  char state = 0;
  long ppid = -1;
  if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return false;
  parent = static_cast<pid_t>(ppid);
  return true;
}

bool HasOpen(const fs::path& process, const fs::path& file) {
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", error)) {
    std::error_code readError;
    const fs::path target = fs::read_symlink(fd.path(), readError);
    // This compares the files themselves rather than their path text, so another route to the same
    // file also matches. Descriptors for pipes or sockets point to no real path and don't match.
    if (!readError && fs::equivalent(target, file, readError) && !readError) return true;
  }
  return false;
}

// The whole command line, its arguments separated by NUL.
std::string CommandLine(const fs::path& process) {
  std::ifstream file(process / "cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

char State(const fs::path& process) {
  std::ifstream stat(process / "stat");
  std::string text;
  if (!std::getline(stat, text)) return 0;
  const size_t close = text.rfind(')');
  // The state letter follows ") ", two places after the bracket: "12 (name) S 1" gives S. A result
  // of 0 means the process has gone or its line is too short.
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

// The worker children of Parent, one call per child.
void ForEachWorker(pid_t parent, const std::function<void(const fs::path& process, pid_t pid)>& visit) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    // Only all-digit names are processes; entries such as "self" or "meminfo" are passed over.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t ppid = -1;
    std::string name;
    // The command name is cut to 15 characters: "zephrion-worker" fits.
    if (ReadStat(entry.path(), ppid, name) && ppid == parent && name == "zephrion-worker")
      visit(entry.path(), static_cast<pid_t>(std::stol(pid)));
  }
}

}  // namespace

std::vector<pid_t> LiveWorkersOf(pid_t parent) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literals, where a plain C string would end at the
  // first. The closing NUL makes the number match whole, so parent 12 doesn't also find the
  // workers of 123.
  const std::string marker = "zephrion-worker\0--parent\0"s + std::to_string(parent) + "\0"s;
  std::vector<pid_t> workers;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const char state = State(entry.path());
    // A zombie keeps its /proc entry until its parent reaps it, so it has to be left out by its
    // state.
    if (state == 0 || state == 'Z' || state == 'X') continue;
    if (CommandLine(entry.path()).find(marker) != std::string::npos) workers.push_back(std::stoi(pid));
  }
  return workers;
}

bool WaitForNoWorkers(pid_t parent, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!LiveWorkersOf(parent).empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

pid_t WaitForWorkerReading(pid_t parent, const std::string& file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const fs::path wanted = fs::absolute(file);
  do {
    pid_t found = -1;
    ForEachWorker(parent, [&](const fs::path& process, pid_t pid) {
      // The scan can't be stopped early, so the first match is kept and later children are
      // ignored.
      if (found < 0 && HasOpen(process, wanted)) found = pid;
    });
    if (found > 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

// The state isn't looked at, so a child that has ended but isn't reaped yet still counts here,
// unlike in LiveWorkersOf.
int CountWorkers(pid_t parent) {
  int count = 0;
  ForEachWorker(parent, [&count](const fs::path&, pid_t) { ++count; });
  return count;
}

}  // namespace zephrion::test
