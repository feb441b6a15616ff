// Black-box tests of the built server binary: how it starts, fails and stops.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using testsupport::Process;
using testsupport::TempRoot;

const std::map<std::string, std::optional<std::string>> kRelease = {{"MIREL_MODE", "release"}};

// lstat does not follow links, so a dangling link at the path also counts as existing.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// Tells a real socket from a plain file of the same name.
bool isSocket(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Succeeds only while a process is listening. A socket file left by a dead process exists but
// refuses the connection.
bool canConnect(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts a path that is too long to the size of sun_path and still ends it with a zero
  // byte.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Whether the process has installed a handler for `sig` (the SigCgt mask of /proc).
bool catchesSignal(pid_t pid, int sig) {
  std::string status = testsupport::readFile("/proc/" + std::to_string(pid) + "/status");
  std::size_t at = status.find("SigCgt:\t");
  // Without the line the signal counts as not caught, so a caller that polls simply tries again.
  if (at == std::string::npos) return false;
  // The mask is 16 hex digits, starting after the 8 characters of "SigCgt:\t". Signal n has bit n
  // - 1: SIGINT is 2, so a mask of 0000000000000002 shifted right by 1 gives 1.
  unsigned long long mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  return (mask >> (sig - 1)) & 1;
}

// A root that starts: an empty settings file and one page template.
TempRoot startableRoot() {
  TempRoot root;
  root.write("templates/404.html", "<p>niet gevonden</p>");
  return root;
}

// Starts the binary on `root` and waits for its socket; fails the test if it never comes.
std::unique_ptr<Process> startServing(const TempRoot& root) {
  // Held by pointer so that the running process can be handed to the test, which signals it and
  // waits for it.
  auto process = std::make_unique<Process>(testsupport::siteBinary(),
                                           std::vector<std::string>{root.path}, kRelease);
  std::string socket = root.file("run/mirel.sock");
  // The output line comes first and the connection after it, so the site must already be listening
  // when it prints "Running...".
  EXPECT_TRUE(testsupport::waitFor([&] { return process->out().find("Running...") != std::string::npos; }))
      << process->err();
  EXPECT_TRUE(canConnect(socket));
  return process;
}

// One way to spoil a startable root and the panic it must cause. The expected text is a function
// because it contains paths of a root that is made anew for each case.
struct StartFailure {
  const char* name;
  std::function<void(const TempRoot&)> breakRoot;
  std::function<std::string(const TempRoot&)> expectedPanic;  // prefix of the message after "panic: "
};

TEST(Startup, EachFailureEndsWithStatusTwoAndNoSocket) {
  // The two template cases return an empty prefix: for them only "panic: " itself is required, not
  // the wording after it.
  const StartFailure failures[] = {
      {"missing settings file",
       [](const TempRoot& r) { std::filesystem::remove(r.file("data/config/config.yaml")); },
       [](const TempRoot& r) {
         std::string path = r.file("data/config/config.yaml");
         return "Can't open config file at " + path + "; open " + path + ": no such file or directory";
       }},
      {"settings file not valid",
       [](const TempRoot& r) { r.write("data/config/config.yaml", "mail_port: twenty-five\n"); },
       [](const TempRoot& r) {
         return "Can't parse config file at " + r.file("data/config/config.yaml") + "; ";
       }},
      {"no page template",
       [](const TempRoot& r) { std::filesystem::remove(r.file("templates/404.html")); },
       [](const TempRoot&) { return std::string(); }},
      {"page template does not parse",
       [](const TempRoot& r) { r.write("templates/broken.html", "<p>{{if .x}}</p>"); },
       [](const TempRoot&) { return std::string(); }},
      {"missing run folder", [](const TempRoot& r) { std::filesystem::remove_all(r.file("run")); },
       [](const TempRoot& r) { return "listen unix " + r.file("run/mirel.sock") + ": bind: "; }},
  };
  for (const auto& failure : failures) {
    // A fresh root for each case keeps one kind of damage from leaking into the next.
    TempRoot root = startableRoot();
    failure.breakRoot(root);
    Process process(testsupport::siteBinary(), {root.path}, kRelease);
    auto exit = process.wait();
    // An empty result means the process was still running when the wait ended, so it did not fail
    // as it should.
    ASSERT_TRUE(exit) << failure.name;
    EXPECT_EQ(exit->exitCode, 2) << failure.name << "\n" << process.err();
    std::string err = process.err();
    std::string expected = "panic: " + failure.expectedPanic(root);
    // The text is searched for, not compared whole, so log lines before the panic and details
    // after it are allowed.
    EXPECT_NE(err.find(expected), std::string::npos) << failure.name << "\n" << err;
    EXPECT_FALSE(exists(root.file("run/mirel.sock"))) << failure.name;
    EXPECT_EQ(process.out().find("Running..."), std::string::npos) << failure.name;
  }
}

TEST(Startup, SocketPathOverTheSystemLimitEndsWithStatusTwo) {
  TempRoot root = startableRoot();
  // Linux allows 108 bytes for a socket path. The added folder and "/run/mirel.sock" alone take 1
  // + 100 + 15 = 116, so the limit is passed however short the root is.
  std::string deep = root.path + "/" + std::string(100, 'd');
  std::filesystem::create_directories(deep + "/run");
  // Data and templates are copied along, so that the length of the path is the only thing wrong
  // with this root.
  std::filesystem::copy(root.file("data"), deep + "/data", std::filesystem::copy_options::recursive);
  std::filesystem::copy(root.file("templates"), deep + "/templates",
                        std::filesystem::copy_options::recursive);
  Process process(testsupport::siteBinary(), {deep}, kRelease);
  auto exit = process.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->exitCode, 2);
  EXPECT_NE(process.err().find("panic: listen unix " + deep + "/run/mirel.sock"), std::string::npos)
      << process.err();
}

TEST(Startup, UnknownModeEndsWithStatusTwoNamingTheValues) {
  TempRoot root = startableRoot();
  Process process(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", "fast"}});
  auto exit = process.wait();
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->exitCode, 2);
  // Both streams are joined, so the message may come out on either one. It must name the rejected
  // value as well as the three accepted ones.
  std::string all = process.out() + process.err();
  for (const char* word : {"fast", "debug", "release", "test"}) {
    EXPECT_NE(all.find(word), std::string::npos) << word << "\n" << all;
  }
  EXPECT_FALSE(exists(root.file("run/mirel.sock")));
}

TEST(Startup, InterruptStopsInOrderAndRemovesTheSocket) {
  TempRoot root = startableRoot();
  auto process = startServing(root);
  // The interrupt is taken over only once serving has begun; before that it kills.
  ASSERT_TRUE(testsupport::waitFor([&] { return catchesSignal(process->pid(), SIGINT); }));
  // Connections open at the stop, idle or halfway through a request, are closed.
  testsupport::HttpClient idle(root.file("run/mirel.sock"));
  // A full exchange first, so that this connection is known to be accepted and then sits idle.
  ASSERT_TRUE(idle.request("GET", "/nothing"));
  testsupport::HttpClient halfway(root.file("run/mirel.sock"));
  // The empty line that ends the headers is left out, so the server is still waiting for the rest
  // of the request.
  ASSERT_TRUE(halfway.sendRaw("GET /nothing HTTP/1.1\r\nHost: x\r\n"));
  process->signal(SIGINT);
  auto exit = process->wait();
  ASSERT_TRUE(exit);
  // Status 0 shows the interrupt was handled; its default action would have ended the process by
  // the signal instead.
  EXPECT_EQ(exit->exitCode, 0);
  std::string out = process->out();
  // Checks the end of the output, so "Stopping..." must be the last line, directly after
  // "Running...".
  EXPECT_TRUE(out.ends_with("\nRunning...\nStopping...\n")) << out;
  EXPECT_FALSE(exists(root.file("run/mirel.sock")));
  EXPECT_TRUE(idle.waitForClose());
  EXPECT_TRUE(halfway.waitForClose());
}

// Each mode gets its own root and process, as the edit changes the template on disk. The page is
// asked for once before the edit, which proves that the old text was being served.
TEST(Startup, OnlyDebugModeShowsAnEditedTemplateOnTheNextPage) {
  for (const auto& [mode, showsEdit] : {std::pair{"debug", true}, std::pair{"release", false}}) {
    TempRoot root = startableRoot();
    Process process(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", mode}});
    ASSERT_TRUE(testsupport::waitFor([&] { return process.out().find("Running...") != std::string::npos; }))
        << mode << "\n" << process.err();
    const std::string socket = root.file("run/mirel.sock");
    auto before = testsupport::HttpClient(socket).request("GET", "/nothing");
    ASSERT_TRUE(before) << mode;
    EXPECT_EQ(before->body, "<p>niet gevonden</p>") << mode;
    root.write("templates/404.html", "<p>verhuisd</p>");
    // Only debug may answer with the new text; release must keep the template it had before the
    // edit.
    auto after = testsupport::HttpClient(socket).request("GET", "/nothing");
    ASSERT_TRUE(after) << mode;
    EXPECT_EQ(after->body, showsEdit ? "<p>verhuisd</p>" : "<p>niet gevonden</p>") << mode;
  }
}

TEST(Startup, TerminationKeepsItsDefaultActionAndLeavesTheSocket) {
  for (int sig : {SIGTERM, SIGHUP}) {
    TempRoot root = startableRoot();
    auto process = startServing(root);
    process->signal(sig);
    auto exit = process->wait();
    ASSERT_TRUE(exit);
    // The process must be ended by the signal itself, not leave through an exit of its own. So
    // nothing cleans up, and the socket file stays for the next start to replace.
    EXPECT_EQ(exit->signal, sig);
    EXPECT_EQ(process->out().find("Stopping..."), std::string::npos);
    EXPECT_TRUE(isSocket(root.file("run/mirel.sock")));
  }
}

TEST(Startup, LogsTheRootAndTheSocketAndSetsMode0660WhateverTheUmask) {
  // A mask of 0 takes no rights away, while 077 strips all rights of group and others. Getting
  // 0660 under both means the site sets the mode itself: under 077, a file created with 0666 would
  // end up as 0600.
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    TempRoot root = startableRoot();
    // The umask belongs to the test process and is inherited by the child, so the old one is put
    // back only after the site has started.
    mode_t old = ::umask(mask);
    auto process = startServing(root);
    ::umask(old);
    struct stat st{};
    ASSERT_EQ(::stat(root.file("run/mirel.sock").c_str(), &st), 0);
    // 07777 also covers the setuid, setgid and sticky bits, so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0660u) << "umask " << mask;
    std::string err = process->err();
    EXPECT_NE(err.find(" Running from with app root dir: " + root.path + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find(" Creating UNIX socket: " + root.file("run/mirel.sock") + "\n"), std::string::npos)
        << err;
  }
}

// Whether `uid` with only the group `gid` can connect to the socket and get an answer.
bool canConnectAs(uid_t uid, gid_t gid, const std::string& socket) {
  // setpriv changes the account and then runs curl. Without --clear-groups the client would keep
  // root's supplementary groups, and one of them could open the socket to it.
  Process client("/usr/bin/setpriv",
                 {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups",
                  "/usr/bin/curl", "-s", "-o", "/dev/null", "--unix-socket", socket, "http://site/nothing"});
  auto exit = client.wait();
  // curl is run without its fail option, so an answer with status 404 still ends with 0. Only a
  // missing answer makes this false.
  return exit && exit->exitCode == 0;
}

// The proxy reaches the socket through the group of run/; any other local
// account cannot reach the site past the proxy.
TEST(Startup, OnlyTheGroupOfTheRunFolderCanConnect) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
  constexpr uid_t kOther = 65534;       // nobody
  constexpr gid_t kProxyGroup = 65534;  // nogroup, standing in for the proxy's group
  constexpr gid_t kStranger = 1;        // daemon
  TempRoot root = startableRoot();
  // Another account needs search permission on the folders above the socket; without it, both
  // attempts would fail for the wrong reason.
  ASSERT_EQ(::chmod(root.path.c_str(), 0755), 0);
  // A uid of -1 leaves the owner as it is, so only the group of run/ changes.
  ASSERT_EQ(::chown(root.file("run").c_str(), static_cast<uid_t>(-1), kProxyGroup), 0);
  // run/ open to all, so that the socket's own mode is what keeps a stranger out.
  ASSERT_EQ(::chmod(root.file("run").c_str(), 0755), 0);
  auto process = startServing(root);
  const std::string socket = root.file("run/mirel.sock");
  struct stat st{};
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  // run/ has no setgid bit, so a new file in it would normally get the process's own group. The
  // match shows that the site passes on the folder's group.
  EXPECT_EQ(st.st_gid, kProxyGroup);
  // Both attempts use the same uid and differ only in the group, so the group alone decides the
  // outcome.
  EXPECT_TRUE(canConnectAs(kOther, kProxyGroup, socket));
  EXPECT_FALSE(canConnectAs(kOther, kStranger, socket));
}

TEST(Startup, StaleSocketIsReplacedAndASecondProcessTakesTheSocketOver) {
  TempRoot root = startableRoot();
  // The leftover is a plain file, not a socket, and must not stop the start.
  root.write("run/mirel.sock", "left behind");
  auto first = startServing(root);
  struct stat before{};
  ASSERT_EQ(::stat(root.file("run/mirel.sock").c_str(), &before), 0);
  auto second = startServing(root);
  struct stat after{};
  ASSERT_EQ(::stat(root.file("run/mirel.sock").c_str(), &after), 0);
  // Different inodes show that the second process put its own socket at the path instead of
  // sharing the first one.
  EXPECT_NE(before.st_ino, after.st_ino);
  // An empty result after 100 ms means the first process has not ended, though new connections by
  // path now reach the second.
  EXPECT_FALSE(first->wait(std::chrono::milliseconds(100))) << "the first process keeps running";
}

TEST(Startup, RootWithTrailingSlashAndDotSegmentsJoinsTheSamePaths) {
  TempRoot root = startableRoot();
  // The path names the same folder with "/./" added, and the extra argument must change nothing.
  Process process(testsupport::siteBinary(), {root.path + "/./", "ignored-second-argument"},
                  kRelease);
  ASSERT_TRUE(testsupport::waitFor([&] { return process.out().find("Running...") != std::string::npos; }))
      << process.err();
  // The logged path must be the short one, without the extra dot segment or doubled slashes.
  EXPECT_NE(process.err().find("Creating UNIX socket: " + root.file("run/mirel.sock") + "\n"),
            std::string::npos)
      << process.err();
}

}  // namespace

namespace {

// The "Max open files" soft and hard limits from /proc/<pid>/limits.
std::pair<std::string, std::string> openFileLimits(pid_t pid) {
  std::string limits = testsupport::readFile("/proc/" + std::to_string(pid) + "/limits");
  // Reading starts right after the label, and >> skips the padding: "Max open files  1024  4096
  // files" gives "1024" and "4096". The values stay text because a limit can also read
  // "unlimited".
  std::istringstream line(limits.substr(limits.find("Max open files") + std::strlen("Max open files")));
  std::pair<std::string, std::string> softAndHard;
  line >> softAndHard.first >> softAndHard.second;
  return softAndHard;
}

TEST(Startup, RaisesItsOpenFileLimitToTheHardOne) {
  rlimit inherited{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &inherited), 0);
  // With a hard limit of 64 or less, the lowered soft limit would leave nothing to raise.
  if (inherited.rlim_max <= 64) GTEST_SKIP() << "no room under the hard limit";
  rlimit low = inherited;
  low.rlim_cur = 64;
  // Lowers the limit of the test process itself, since the child inherits it. The old limit is
  // restored once the site is running.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  TempRoot root = startableRoot();
  auto process = startServing(root);
  ::setrlimit(RLIMIT_NOFILE, &inherited);
  auto [soft, hard] = openFileLimits(process->pid());
  EXPECT_EQ(soft, hard);
  // Makes sure that the inherited 64 is really gone.
  EXPECT_NE(soft, "64");
}

}  // namespace
