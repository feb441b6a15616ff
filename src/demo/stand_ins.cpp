#include "demo/stand_ins.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <functional>
#include <string>
#include <thread>

#include "demo/checkout_port.hpp"
#include "demo/http_plumbing.hpp"
#include "demo/mail_catcher.hpp"
#include "demo/payments_api.hpp"

namespace demo {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Serve = std::function<asio::awaitable<void>(tcp::socket)>;

tcp::endpoint loopback() { return {asio::ip::address_v4::loopback(), 0}; }

asio::awaitable<void> accept(tcp::acceptor& acceptor, Serve serve) {
  for (;;) {
    tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
    asio::co_spawn(acceptor.get_executor(), serve(std::move(socket)), asio::detached);
  }
}

}  // namespace

// Everything the stand-ins do is asynchronous on the one thread, so the webhook
// call (which waits on the site, which waits on the payments API and the mail
// catcher) never blocks the others.
struct StandIns::Running {
  explicit Running(const Certificates& certs)
      : tls(asio::ssl::context::tls_server), api(io, loopback()), checkout(io, loopback()), smtp(io, loopback()) {
    tls.use_certificate_chain_file(certs.certFile);
    tls.use_private_key_file(certs.keyFile, asio::ssl::context::pem);
    world.addresses.api = "https://127.0.0.1:" + std::to_string(api.local_endpoint().port()) + "/";
    world.addresses.checkout = "http://127.0.0.1:" + std::to_string(checkout.local_endpoint().port()) + "/";
    world.addresses.smtpPort = smtp.local_endpoint().port();
  }

  void start() {
    Handler onApi = [this](const Request& r) { return handleApi(world, r); };
    Handler onCheckout = [this](const Request& r) { return handleCheckoutPort(world, r); };
    asio::co_spawn(io, accept(api, [this, onApi](tcp::socket s) { return serveHttps(std::move(s), tls, onApi); }),
                   asio::detached);
    asio::co_spawn(io, accept(checkout, [onCheckout](tcp::socket s) { return serveHttp(std::move(s), onCheckout); }),
                   asio::detached);
    asio::co_spawn(io, accept(smtp, [this](tcp::socket s) { return serveSmtp(std::move(s), world); }),
                   asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  ~Running() {
    io.stop();
    if (thread.joinable()) thread.join();
  }

  // Declared before the I/O context: coroutines still suspended when it goes
  // away may refer to them while they are destroyed.
  World world;
  asio::ssl::context tls;
  asio::io_context io;
  tcp::acceptor api;
  tcp::acceptor checkout;
  tcp::acceptor smtp;
  std::thread thread;
};

StandIns::StandIns(const Certificates& certs) : running_(std::make_unique<Running>(certs)) { running_->start(); }

StandIns::~StandIns() = default;

const Addresses& StandIns::addresses() const { return running_->world.addresses; }

}  // namespace demo
