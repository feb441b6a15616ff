#pragma once
// Runs the built server binary as a child process for black-box tests.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How a child ended: exited with `exitCode`, or was killed by `signal`.
struct Exit {
  int exitCode = -1;
  int signal = 0;
};

// A child process whose standard output and error go to files in a temp folder.
// The destructor kills a child that still runs.
class Process {
 public:
  // Starts `program` with `args` (argv[1..]) and the parent's environment changed
  // by `env` (a value of std::nullopt removes the variable).
  Process(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::optional<std::string>>& env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig) const;
  // Waits up to `limit` for the child to end; nullopt when it still runs.
  std::optional<Exit> wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::string out() const;  // everything written to standard output so far
  std::string err() const;  // everything written to standard error so far

 private:
  pid_t pid_ = -1;
  std::string outFile_;
  std::string errFile_;
  std::optional<Exit> exit_;
};

// Polls `condition` every few milliseconds until it holds or `limit` passes.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20));

// The path of the built server binary.
std::string siteBinary();

}  // namespace testsupport

#include <thread>

template <class Condition>
bool testsupport::waitFor(Condition condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
