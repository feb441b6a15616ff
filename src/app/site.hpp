#pragma once
// A started site: the start sequence up to serving, as one object. The process
// entry point runs one until the interrupt; in-process tests and the demo run
// one on a root folder of their own.
#include <chrono>
#include <memory>
#include <string>

#include "app/run.hpp"
#include "web/mode.hpp"

namespace app {

class Site {
 public:
  // Runs the start sequence on `rootDir` up to serving: router, page functions,
  // store, settings, payments client, page templates, routes, socket, server.
  // Throws base::StartupError with the message of the step that failed; what was
  // built until then is closed again.
  Site(std::string rootDir, web::Mode mode, const StartOptions& options);
  // Stops serving and closes the database.
  ~Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  const std::string& rootDir() const;
  // The socket file the site serves on: the root joined with "run/mirel.sock".
  std::string socketPath() const;
  // The orderly stop: no new connections; the requests being served get up to
  // `grace` to finish, those still running then are abandoned (and logged);
  // then the socket file is removed, the mail retry loop stopped and the
  // database closed. Returns false when requests were abandoned: their threads
  // still run and the database stays open for them, so the caller ends the
  // process.
  bool stop(std::chrono::milliseconds grace);
  // The stop without grace: stops serving once the requests being served have
  // finished, removes the socket file (a failure is ignored), stops the mail
  // retry loop and closes the database.
  void removeSocketAndCloseDatabase();

 private:
  void removeSocketAndClose(bool requestsEnded);

  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace app
