// Runs the built zephrion-cli with arguments and collects what it did.
#pragma once

#include <string>
#include <vector>

namespace zephrion::test {

struct TCliResult {
  int ExitCode = -1;  // -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// No shell takes part: the arguments reach the program as they are. The program gets this process's
// environment with the message locale set to "C.UTF-8" (its texts are Chinese there), and then the
// "NAME=value" entries of Environment.
TCliResult RunCli(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// Starts the program without waiting, its output going to the files named; returns its process id.
int StartCli(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath,
             const std::vector<std::string>& environment = {});

// The whole content of a file; empty when it cannot be read.
std::string ReadAll(const std::string& path);

}  // namespace zephrion::test
