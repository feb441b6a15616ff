#include "standins/stand_ins.hpp"

#include <string>

#include "base/output.hpp"
#include "standins/internal/checkout_port.hpp"
#include "standins/internal/loopback_listener.hpp"

namespace standins {
namespace {

using tcp = boost::asio::ip::tcp;

// The demo runs for as long as a person looks at it: it keeps the newest mails only.
constexpr std::size_t kMaxKeptMails = 500;

std::string checkoutAddress(const LoopbackListener& listener) {
  return "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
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
      : payments(certs, apiOptions(checkoutAddress(checkout))),
        mails(catcherOptions()),
        world{payments, mails, {payments.baseUrl(), checkoutAddress(checkout), mails.port()}, certs.caCertFile} {
    payments.requireToken(kDemoToken);
    Handler onCheckout = [this](const Request& r) { return handleCheckoutPort(world, r); };
    checkout.start([onCheckout](tcp::socket socket) { return serveHttp(std::move(socket), onCheckout); });
  }

  // The checkout pages use the members below: they stop before those go.
  ~Running() { checkout.stop(); }

  // First, as the payments API links to its address.
  LoopbackListener checkout;
  PaymentsApi payments;
  SmtpServer mails;
  World world;
};

StandIns::StandIns(const Certificates& certs) : running_(std::make_unique<Running>(certs)) {}

StandIns::~StandIns() = default;

const Addresses& StandIns::addresses() const { return running_->world.addresses; }

}  // namespace standins
