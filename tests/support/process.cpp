/*
 * Runs a program as a child process with its output sent to files, and lets a test signal it, wait
 * for it and read what it wrote. Arguments and environment are prepared before the fork, and the
 * child only redirects its streams and executes the program. The exit status can be collected from
 * the system only once, so it is kept in exit_, which also tells the destructor whether there is
 * still a child to kill.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/temp_root.hpp"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace testsupport {
namespace {

std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    // Changed names are left out here and added below if they have a value, so no name appears
    // twice and nullopt removes a variable.
    if (changes.count(name) == 0) out.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) out.push_back(name + "=" + *value);
  }
  return out;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. execve
// finds the end of the list by the null pointer.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

Exit decode(int status) {
  Exit e;
  if (WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env) {
  std::string dir = makeTempDir("proc");
  outFile_ = dir + "/stdout";
  errFile_ = dir + "/stderr";
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = childEnvironment(env);
  // Done before the fork, because the child of a threaded process may not rely on the allocator.
  std::vector<char*> argv = pointers(argvTexts);
  std::vector<char*> envp = pointers(envTexts);
  pid_ = ::fork();
  if (pid_ < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid_ == 0) {
    int out = ::open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, STDIN_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _Exit skips exit handlers and buffers copied from the
    // parent, which would otherwise run or be written twice.
    std::_Exit(127);
  }
}

Process::~Process() {
  if (!exit_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Waiting after the kill keeps the child from remaining as a zombie.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

void Process::signal(int sig) const { ::kill(pid_, sig); }

std::optional<Exit> Process::wait(std::chrono::milliseconds limit) {
  if (exit_) return exit_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    // WNOHANG returns at once if the child still runs, so the loop can watch the deadline, looking
    // every 5 ms. Even a limit of zero gets one look.
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_ = decode(status);
      return exit_;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Reads the file afresh on each call, so output can be examined while the child is still running.
std::string Process::out() const { return readFile(outFile_); }
std::string Process::err() const { return readFile(errFile_); }

std::string siteBinary() { return MIREL_SITE_BINARY; }

}  // namespace testsupport
