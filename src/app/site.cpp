#include "app/site.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/config_file.hpp"
#include "app/internal/library_options.hpp"
#include "app/page_functions.hpp"
#include "app/internal/page_set.hpp"
#include "app/internal/routes.hpp"
#include "app/internal/security_headers.hpp"
#include "base/os_error.hpp"
#include "base/output.hpp"
#include "base/path.hpp"
#include "orders/store.hpp"
#include "mollie/init_mollie.hpp"
#include "preorder/confirmation_retry.hpp"
#include "tmpl/set.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace app {
namespace {

// The listening UNIX socket that the reverse proxy connects to.
constexpr int kListenBacklog = SOMAXCONN;
// Owner and group may connect, nobody else: the proxy reaches the socket through
// the group, and no other local account gets past the proxy's limits.
constexpr mode_t kSocketMode = 0660;
// The socket file is made with no bit beyond kSocketMode, so that it is never
// open to others, not even between bind and chmod.
constexpr mode_t kSocketUmask = 0777 & ~kSocketMode;

[[noreturn]] void fail(int fd, const std::string& what, int error) {
  if (fd >= 0) ::close(fd);
  throw base::StartupError(what + ": " + base::causeText({error, std::system_category()}));
}

// The socket file takes the group of its folder, which the operator gives to the
// proxy. A folder with the set-group-ID bit hands it on by itself; else the
// group is set here, which the system allows to a member of the group.
void giveFolderGroup(int fd, const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  const std::string folder = parent.empty() ? std::string(".") : parent;
  struct stat folderStatus;
  if (::stat(folder.c_str(), &folderStatus) != 0) fail(fd, fmt::format("stat {}", folder), errno);
  struct stat socketStatus;
  if (::stat(path.c_str(), &socketStatus) != 0) fail(fd, fmt::format("stat {}", path), errno);
  if (socketStatus.st_gid == folderStatus.st_gid) return;
  if (::chown(path.c_str(), static_cast<uid_t>(-1), folderStatus.st_gid) != 0) {
    fail(fd, fmt::format("chgrp {} to the group of {}", path, folder), errno);
  }
}

// Removes any file at `path`, logs "Creating UNIX socket: PATH", binds and listens
// on a UNIX stream socket there and gives the socket file mode 0660 and the group
// of its folder, whatever the umask: the proxy connects through that group, and
// no other local account can. Returns the listening descriptor; throws
// base::StartupError with the system's error text.
int createSocket(const std::string& path) {
  ::unlink(path.c_str());  // a socket left by an earlier run, or nothing at all
  base::logLine("Creating UNIX socket: " + path);

  const std::string listenOp = "listen unix " + path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL.
  if (path.size() >= sizeof address.sun_path) fail(-1, listenOp + ": bind", ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail(-1, listenOp + ": socket", errno);
  const mode_t umaskBefore = ::umask(kSocketUmask);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::umask(umaskBefore);
  if (bound != 0) fail(fd, listenOp + ": bind", bindError);
  if (::listen(fd, kListenBacklog) != 0) fail(fd, listenOp + ": listen", errno);
  giveFolderGroup(fd, path);
  if (::chmod(path.c_str(), kSocketMode) != 0) fail(fd, "chmod " + path, errno);
  return fd;
}

}  // namespace

// Everything start-up builds, in the order it is built; destroyed in reverse.
struct Site::Parts {
  std::string rootDir;
  std::unique_ptr<web::Router> router;
  tmpl::FuncMap pageFuncs;
  // The store's one owner: the router's middleware, the shop's handlers and the
  // retry loop only borrow it, so closing it here closes the file.
  std::unique_ptr<orders::Store> db;
  std::unique_ptr<mollie::Client> mollieClient;
  std::unique_ptr<preorder::Shop> shop;
  std::unique_ptr<PageSet> pages;
  std::unique_ptr<web::Server> server;
  std::unique_ptr<preorder::ConfirmationRetry> retry;
};

Site::Site(std::string rootDir, web::Mode mode, const StartOptions& options)
    : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  p.rootDir = std::move(rootDir);
  p.router = std::make_unique<web::Router>(mode);
  base::logf("Running from with app root dir: {}\n", p.rootDir);
  p.db = orders::GetDB(p.rootDir, orders::StoreOptions{.clock = options.clock});
  const Config config = loadConfig(base::joinPath(p.rootDir, "data/config/config.yaml"));
  const SiteIdentity site = siteIdentity(config);
  // The templates call the site's address and names, so the functions follow the settings.
  p.pageFuncs = pageFunctions(*options.clock, site);
  p.mollieClient = mollie::initMollie(config.MollieToken, config.MollieTesting, options.payments);
  p.shop = std::make_unique<preorder::Shop>(shopOptions(config, options.mail), *p.mollieClient,
                                            p.rootDir, *options.clock);
  p.pages = std::make_unique<PageSet>(base::joinPath(p.rootDir, "templates/*.html"), p.pageFuncs,
                                      mode == web::Mode::Debug);
  p.retry = std::make_unique<preorder::ConfirmationRetry>(
      *p.db, confirmationMailOptions(config, options.mail), p.rootDir, *options.clock, options.retry);
  p.shop->setRetryLoop(p.retry.get());
  p.router->printLoadedTemplates(p.pages->loaded().names());
  p.router->setRenderer(p.pages.get());
  p.router->setEveryAnswerHeaders(securityHeaders(options.checkoutOrigin));
  registerRoutes(*p.router,
                 RouteContext{p.rootDir, options.clock, p.db.get(), p.shop.get(), config.PageMaxAge, site});
  int listenFd = createSocket(socketPath());
  web::ServerOptions serverOptions;
  serverOptions.limits = connectionLimits(config);
  p.server = std::make_unique<web::Server>(*p.router, serverOptions);
  p.retry->start();
  base::plainLine("Running...");
  p.server->start(listenFd);
}

Site::~Site() {
  Parts& p = *parts_;
  if (p.server) p.server->stop();
  // A mail attempt that outlived the stop's grace still reads the store; the
  // store is then left to end with the process rather than freed under it.
  if (p.retry && !p.retry->stop()) static_cast<void>(p.db.release());
}

const std::string& Site::rootDir() const { return parts_->rootDir; }

std::string Site::socketPath() const { return base::joinPath(parts_->rootDir, "run/mirel.sock"); }

bool Site::stop(std::chrono::milliseconds grace) {
  web::Server& server = *parts_->server;
  const bool finished = server.drain(grace);
  if (finished) {
    server.stop();
  } else {
    base::logf("Requests still running after {} ms of stopping are abandoned", grace.count());
  }
  removeSocketAndClose(finished);
  return finished;
}

void Site::removeSocketAndCloseDatabase() {
  if (parts_->server) parts_->server->stop();
  removeSocketAndClose(true);
}

void Site::removeSocketAndClose(bool requestsEnded) {
  ::unlink(socketPath().c_str());
  const bool retryEnded = !parts_->retry || parts_->retry->stop();
  // Abandoned requests and a mail attempt in flight still use the store: it
  // stays open for them and ends with the process.
  if (requestsEnded && retryEnded) parts_->db.reset();
}

}  // namespace app
