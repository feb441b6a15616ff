// Load generator: C keep-alive connections over T threads send one request after
// the other for a fixed time, over a UNIX socket or TCP on 127.0.0.1, and report
// requests per second and latency percentiles. Answers of the first W
// milliseconds warm the server up and are not counted. With --idle it instead
// opens N connections, makes one request on each and holds them open for the
// duration, so that the server's memory per idle connection can be read.
//
//   loadgen --unix PATH | --tcp PORT  [--path /x] [-c 16] [-t 4] [-d 5] [-w 0] [--idle N]
//           [--wake-on-writable]
//
// Output, one line: "rps=<n> p50_us=<n> p99_us=<n> requests=<n> errors=<n> answers=<n>",
// where requests counts the measured answers and answers all, warm-up included.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMaxDurationSeconds = 600;  // a run never goes on longer than this
constexpr std::size_t kReadChunk = 64 * 1024;
// How long a thread waits for answers before it looks at the clock again.
constexpr int kWaitMs = 10;

struct Options {
  std::string unixPath;
  int tcpPort = 0;
  std::string path = "/";
  int connections = 16;
  int threads = 4;
  double seconds = 5;
  int warmupMs = 0;
  int idle = 0;
  bool wakeOnWritable = false;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: loadgen --unix PATH | --tcp PORT [--path /x] [-c N] [-t N] [-d SECONDS] [-w MS] [--idle N]\n"
               "       [--wake-on-writable]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--unix") o.unixPath = value();
    else if (a == "--tcp") o.tcpPort = std::atoi(value().c_str());
    else if (a == "--path") o.path = value();
    else if (a == "-c") o.connections = std::atoi(value().c_str());
    else if (a == "-t") o.threads = std::atoi(value().c_str());
    else if (a == "-d") o.seconds = std::atof(value().c_str());
    else if (a == "-w") o.warmupMs = std::atoi(value().c_str());
    else if (a == "--idle") o.idle = std::atoi(value().c_str());
    else if (a == "--wake-on-writable") o.wakeOnWritable = true;
    else usage();
  }
  if (o.unixPath.empty() == (o.tcpPort == 0) || o.connections < 1 || o.threads < 1) usage();
  o.seconds = std::clamp(o.seconds, 0.1, kMaxDurationSeconds);
  o.warmupMs = std::clamp(o.warmupMs, 0, static_cast<int>(kMaxDurationSeconds) * 1000);
  o.threads = std::min(o.threads, o.connections);
  return o;
}

int connectTo(const Options& o) {
  int fd;
  if (!o.unixPath.empty()) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, o.unixPath.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(o.tcpPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  }
  return fd;
}

// The body length a head declares; 0 without a Content-Length (any letter case).
std::size_t declaredLength(std::string_view head) {
  constexpr std::string_view kName = "\r\ncontent-length:";
  for (std::size_t i = 0; i + kName.size() <= head.size(); ++i) {
    if (strncasecmp(head.data() + i, kName.data(), kName.size()) == 0) {
      return std::strtoul(head.data() + i + kName.size(), nullptr, 10);
    }
  }
  return 0;
}

// Length of the first whole answer in `data`, or 0 when it is not complete yet.
std::size_t answerLength(std::string_view data) {
  std::size_t headEnd = data.find("\r\n\r\n");
  if (headEnd == std::string::npos) return 0;
  std::size_t total = headEnd + 4 + declaredLength(data.substr(0, headEnd + 2));
  return data.size() >= total ? total : 0;
}

struct Connection {
  int fd = -1;
  std::string received;
  Clock::time_point sentAt;
};

struct ThreadResult {
  std::vector<std::uint32_t> latenciesUs;
  long answers = 0;  // warm-up included
  long errors = 0;
};

bool sendAll(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void runLoad(const Options& o, int count, Clock::time_point countFrom, Clock::time_point end,
             ThreadResult& result) {
  const std::string request = "GET " + o.path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  std::vector<Connection> conns(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < conns.size(); ++i) {
    conns[i].fd = connectTo(o);
    if (conns[i].fd < 0) {
      ++result.errors;
      continue;
    }
    // --wake-on-writable also asks for the edges of write space, as some load
    // generators do: the server then wakes the client once more per request.
    const std::uint32_t events = o.wakeOnWritable ? EPOLLIN | EPOLLOUT | EPOLLET : EPOLLIN;
    epoll_event ev{events, {.u64 = i}};
    ::epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
    conns[i].sentAt = Clock::now();
    if (!sendAll(conns[i].fd, request)) ++result.errors;
  }
  std::vector<epoll_event> events(conns.size());
  char chunk[kReadChunk];
  while (Clock::now() < end) {
    int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), kWaitMs);
    for (int e = 0; e < n; ++e) {
      Connection& c = conns[events[e].data.u64];
      if ((events[e].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) == 0) continue;
      ssize_t got = ::recv(c.fd, chunk, sizeof chunk, o.wakeOnWritable ? MSG_DONTWAIT : 0);
      if (got < 0 && o.wakeOnWritable && errno == EAGAIN) continue;
      if (got <= 0) {
        ++result.errors;
        ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        continue;
      }
      c.received.append(chunk, static_cast<std::size_t>(got));
      // Edge-triggered, the rest of a long answer may already wait: read on.
      if (o.wakeOnWritable) {
        while ((got = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
          c.received.append(chunk, static_cast<std::size_t>(got));
        }
      }
      std::size_t length = answerLength(c.received);
      if (length == 0) continue;
      auto now = Clock::now();
      if (!c.received.starts_with("HTTP/1.1 2") && !c.received.starts_with("HTTP/1.1 3")) ++result.errors;
      ++result.answers;
      if (now >= countFrom && now < end) {
        result.latenciesUs.push_back(static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - c.sentAt).count()));
      }
      c.received.erase(0, length);
      c.sentAt = now;
      if (!sendAll(c.fd, request)) ++result.errors;
    }
  }
  for (Connection& c : conns) {
    if (c.fd >= 0) ::close(c.fd);
  }
  ::close(ep);
}

int holdIdle(const Options& o) {
  const std::string request = "GET " + o.path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
  std::vector<int> fds;
  long errors = 0;
  for (int i = 0; i < o.idle; ++i) {
    int fd = connectTo(o);
    if (fd < 0 || !sendAll(fd, request)) {
      ++errors;
      if (fd >= 0) ::close(fd);
      continue;
    }
    std::string received;
    char chunk[kReadChunk];
    while (answerLength(received) == 0) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      received.append(chunk, static_cast<std::size_t>(got));
    }
    fds.push_back(fd);
  }
  std::printf("idle=%zu errors=%ld\n", fds.size(), errors);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  for (int fd : fds) ::close(fd);
  return errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseOptions(argc, argv);
  if (o.idle > 0) return holdIdle(o);
  auto start = Clock::now() + std::chrono::milliseconds(o.warmupMs);
  auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::vector<ThreadResult> results(static_cast<std::size_t>(o.threads));
  std::vector<std::thread> threads;
  for (int t = 0; t < o.threads; ++t) {
    int count = o.connections / o.threads + (t < o.connections % o.threads ? 1 : 0);
    threads.emplace_back([&, t, count] { runLoad(o, count, start, end, results[static_cast<std::size_t>(t)]); });
  }
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(end - start).count();
  std::vector<std::uint32_t> all;
  long errors = 0;
  long answers = 0;
  for (auto& r : results) {
    all.insert(all.end(), r.latenciesUs.begin(), r.latenciesUs.end());
    errors += r.errors;
    answers += r.answers;
  }
  std::sort(all.begin(), all.end());
  auto percentile = [&](double p) -> std::uint32_t {
    if (all.empty()) return 0;
    return all[std::min(all.size() - 1, static_cast<std::size_t>(p * static_cast<double>(all.size())))];
  };
  std::printf("rps=%.0f p50_us=%u p99_us=%u requests=%zu errors=%ld answers=%ld\n",
              static_cast<double>(all.size()) / elapsed, percentile(0.50), percentile(0.99), all.size(), errors,
              answers);
  return 0;
}
