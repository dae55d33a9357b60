/*
 * Runs the command line program as a child process and gathers its exit code and output. RunCli
 * makes a scratch folder, has StartCli spawn the child with both output streams sent to files
 * there, waits for it to end, and only then reads the files through ReadAll. With files instead of
 * pipes the child never blocks on a full pipe while the parent waits.
 */
#include "tests/cli/CliRunner.h"
#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zephrion::test {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

namespace {

// This process's environment with the entries of Changes ("NAME=value") in place of those of their names.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  for (const std::string& change : changes) {
    // The '=' stays in the name, so a change of "LANG=" replaces LANG but leaves LANGUAGE alone.
    const std::string name = change.substr(0, change.find('=') + 1);
    std::erase_if(entries, [&name](const std::string& entry) { return entry.starts_with(name); });
    // An entry pushed here can be erased by a later change of the same name, so the last one wins.
    entries.push_back(change);
  }
  return entries;
}

}  // namespace

int StartCli(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath,
             const std::vector<std::string>& environment) {
  std::vector<std::string> words{ZEPHRION_CLI_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change until the spawn is done.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  std::vector<std::string> changes{"LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8"};
  // The caller's entries come after the defaults and so replace them.
  changes.insert(changes.end(), environment.begin(), environment.end());
  std::vector<std::string> entries = ChildEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number; the actions are already released on both paths.
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + ZEPHRION_CLI_PATH);
  return child;
}

TCliResult RunCli(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  TScratchFolder output;
  const std::string outPath = output.Path() + "/stdout";
  const std::string errPath = output.Path() + "/stderr";
  const pid_t child = StartCli(arguments, outPath, errPath, environment);
  int status = 0;
  // A signal can interrupt the wait before the child has ended; then it is simply repeated.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  TCliResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadAll(outPath);
  result.Err = ReadAll(errPath);
  return result;
}

}  // namespace zephrion::test
