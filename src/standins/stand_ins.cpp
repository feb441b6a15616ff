#include "standins/stand_ins.hpp"

#include <boost/asio.hpp>
#include <string>
#include <thread>

#include "base/output.hpp"
#include "standins/checkout_port.hpp"
#include "standins/http_plumbing.hpp"

namespace standins {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The demo runs for as long as a person looks at it: it keeps the newest mails only.
constexpr std::size_t kMaxKeptMails = 500;

asio::awaitable<void> accept(tcp::acceptor& acceptor, Handler handler) {
  for (;;) {
    tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
    asio::co_spawn(acceptor.get_executor(), serveHttp(std::move(socket), handler), asio::detached);
  }
}

std::string checkoutAddress(const tcp::acceptor& acceptor) {
  return "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
}

PaymentsApiOptions apiOptions(const std::string& checkout) {
  PaymentsApiOptions options;
  options.checkoutBase = checkout + "checkout/";
  options.log = [](const std::string& line) { base::logLine("demo: " + line); };
  return options;
}

SmtpOptions catcherOptions() {
  SmtpOptions options;
  options.greeting = "220 127.0.0.1 Mirel demo mail catcher";
  options.offer8BitMime = true;
  options.keepTranscripts = false;
  options.maxKeptMails = kMaxKeptMails;
  options.onMail = [](const ReceivedMail& mail) {
    base::logf("demo: mail caught for {} recipient(s)", mail.recipients.size());
  };
  return options;
}

}  // namespace

// The checkout port is served asynchronously on a thread of its own, so that the
// webhook call (which waits on the site, which waits on the payments API and the
// mail catcher, each on its own thread) never blocks the other pages.
struct StandIns::Running {
  explicit Running(const Certificates& certs)
      : checkout(io, {asio::ip::address_v4::loopback(), 0}),
        payments(certs, apiOptions(checkoutAddress(checkout))),
        mails(catcherOptions()),
        world{payments, mails, {payments.baseUrl(), checkoutAddress(checkout), mails.port()}} {
    payments.requireToken(kDemoToken);
  }

  void start() {
    Handler onCheckout = [this](const Request& r) { return handleCheckoutPort(world, r); };
    asio::co_spawn(io, accept(checkout, onCheckout), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  // Once the thread is joined nothing runs on the context, so the coroutines it
  // still holds are destroyed without touching the members that went before.
  ~Running() {
    io.stop();
    if (thread.joinable()) thread.join();
  }

  asio::io_context io;
  tcp::acceptor checkout;
  PaymentsApi payments;
  SmtpServer mails;
  World world;
  std::thread thread;
};

StandIns::StandIns(const Certificates& certs) : running_(std::make_unique<Running>(certs)) { running_->start(); }

StandIns::~StandIns() = default;

const Addresses& StandIns::addresses() const { return running_->world.addresses; }

}  // namespace standins
