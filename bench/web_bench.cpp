// Micro-benchmarks of the web layer: route matching with the site's table and
// form decoding. With "--serve SOCKET [PAGE_FILE]" it runs the server instead,
// with stand-in handlers answering the page file's bytes, for measuring the
// server alone with loadgen.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tmpl/value.hpp"
#include "web/form.hpp"
#include "web/page_renderer.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace {

// Two ways of running share a fixed-bytes renderer and one route table: timed loops that call the
// router or the form binder directly, and a server on a Unix socket that answers until a signal
// comes. The loops set up router and settings once, then build a new request context in every
// iteration, so that cost is part of each measured time. Nothing is read from templates or a
// database, which leaves routing, binding and serving as the work done.
class FixedPage : public web::PageRenderer {
 public:
  explicit FixedPage(std::string bytes) : bytes_(std::move(bytes)) {}
  void render(std::string_view, const tmpl::Value&, std::string& out) const override { out += bytes_; }

 private:
  std::string bytes_;
};

void siteRoutes(web::Router& router) {
  router.use([](web::Context& c) {
    c.set("db", 1);
    c.next();
  });
  auto page = [](web::Context& c) { c.page(200, "page.html", tmpl::Value{}); };
  for (const char* p : {"/", "/albums", "/albums/:album/:song", "/sola-mira", "/preorder", "/preorder/bedankt",
                        "/preorder/pending/:orderid"}) {
    router.get(p, "page", page);
  }
  // These carry Execution::Blocking while the GET routes leave the default, though both use the
  // same handler, which never waits.
  for (const char* p : {"/preorder", "/preorder/bestellen", "/preorder/webhook", "/preorder/retry/:orderid"}) {
    router.post(p, "page", page, web::Execution::Blocking);
  }
  router.setNoRoute([](web::Context& c) { c.page(200, "404.html", tmpl::Value{}); });
}

void BM_RouteSong(benchmark::State& state) {
  FixedPage renderer("<!DOCTYPE html>");
  web::Router router(web::Mode::Release);
  router.setRenderer(&renderer);
  siteRoutes(router);
  for (auto _ : state) {
    // Two segments follow /albums, so this matches /albums/:album/:song with album solamira and
    // song een-lied. The context cannot be kept across iterations, because serve writes the answer
    // into it.
    web::Context c({"GET", "/albums/solamira/een-lied", "", {}, {}}, router.answerSettings());
    router.serve(c);
    benchmark::DoNotOptimize(c.response().body.data());
  }
}
BENCHMARK(BM_RouteSong);

void BM_TrailingSlashRedirect(benchmark::State& state) {
  web::Router router(web::Mode::Release);
  siteRoutes(router);
  for (auto _ : state) {
    // Differs from the registered /albums only by its final slash. No renderer is set on this
    // router, so the answer must come about without a page.
    web::Context c({"GET", "/albums/", "", {}, {}}, router.answerSettings());
    router.serve(c);
    benchmark::DoNotOptimize(c.response().body.data());
  }
}
BENCHMARK(BM_TrailingSlashRedirect);

void BM_BindOrderForm(benchmark::State& state) {
  const web::AnswerSettings settings;
  // Percent signs and pluses make the decoder work: product%5B2%5D becomes product[2], the key
  // bound to count below, and Ada+Lovelace gets a space.
  const std::string body =
      "product%5B2%5D=3&name=Ada+Lovelace&email=ada%40example.nl&street=Kerkstraat+1&postcode=1234AB&city=Delft";
  for (auto _ : state) {
    web::Context c({"POST", "/preorder", "", {{"Content-Type", "application/x-www-form-urlencoded"}}, body},
                   settings);
    std::int64_t count = 0;
    std::string name, email, street, postcode, city;
    web::FormStatus bound =
        web::bindForm(c, {{"product[2]", "Count", &count}, {"name", "Name", &name}, {"email", "Email", &email},
                          {"street", "Street", &street}, {"postcode", "Postcode", &postcode}, {"city", "City", &city}});
    benchmark::DoNotOptimize(bound);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_BindOrderForm);

int serve(const std::string& socketPath, const std::string& pageFile) {
  std::string page = "<!DOCTYPE html><html><body>bench</body></html>\n";
  if (!pageFile.empty()) {
    std::ifstream in(pageFile, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    page = bytes.str();
  }
  // Renderer, router and server are declared in this order because each is handed the one before
  // by address or reference, and destruction runs in reverse.
  FixedPage renderer(page);
  web::Router router(web::Mode::Release);
  router.setRenderer(&renderer);
  siteRoutes(router);
  ::unlink(socketPath.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  // bind creates the socket file and fails when the path already exists, hence the unlink before
  // it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4096) != 0) {
    std::perror("listen");
    return 2;
  }
  ::chmod(socketPath.c_str(), 0777);
  // Threads inherit the mask of the thread that starts them. With both signals blocked everywhere
  // they stay pending until sigwait takes one, instead of ending the process before stop and the
  // last unlink.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);  // before the server's threads start
  web::Server server(router);
  server.start(fd);
  std::puts("Running...");
  // Into a pipe stdout is fully buffered, so without the flush a waiting script would not see the
  // line.
  std::fflush(stdout);
  int signal = 0;
  sigwait(&interrupt, &signal);
  server.stop();
  ::unlink(socketPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A lone --serve without a socket path falls through to the benchmarks.
  if (argc >= 3 && std::string(argv[1]) == "--serve") return serve(argv[2], argc >= 4 ? argv[3] : "");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
