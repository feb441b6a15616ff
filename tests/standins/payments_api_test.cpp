#include "standins/payments_api.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "standins/certificates.hpp"

namespace standins {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Only compared as text: the tests expect the payment's id appended to it and never open the link.
constexpr const char* kCheckoutBase = "http://127.0.0.1:9/checkout/";
// The two literals join into one JSON object. The refused bodies further down are variations on
// it, each with something missing or wrong.
constexpr const char* kCompletePayment =
    R"({"amount":{"currency":"EUR","value":"15.00"},"description":"1 cd","redirectUrl":"https://shop.test/pending/o1",)"
    R"("webhookUrl":"https://shop.test/webhook","method":"ideal"})";

struct Answer {
  int status = 0;
  nlohmann::json body;
};

// One request over a TLS connection that trusts only the stand-in's CA.
Answer send(const PaymentsApi& api, const Certificates& certs, http::verb verb, const std::string& target,
            const std::string& body = {}) {
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file(certs.caCertFile);
  // The handshake fails unless the server's certificate leads back to the CA file loaded above, so
  // each request also tests the generated certificates.
  tls.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, tls);
  stream.next_layer().connect({asio::ip::make_address("127.0.0.1"), api.port()});
  stream.handshake(asio::ssl::stream_base::client);
  http::request<http::string_body> request(verb, target, 11);
  request.set(http::field::host, "127.0.0.1");
  // Each call opens its own connection, so the server is told not to keep it open.
  request.set(http::field::connection, "close");
  request.body() = body;
  // Sets Content-Length from the body, so it has to come after the body is assigned.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  // Parsing without exceptions turns a body that is not JSON into a discarded value, so a test
  // fails on its expectations and not on a throw.
  return {static_cast<int>(response.result_int()), nlohmann::json::parse(response.body(), nullptr, false)};
}

// Members are built in order and destroyed in reverse. The log callback uses mutex_ and logged_,
// and the server needs the certificates, so api_ has to stay last.
class PaymentsApiTest : public testing::Test {
 protected:
  PaymentsApiOptions options() {
    PaymentsApiOptions o;
    o.checkoutBase = kCheckoutBase;
    // The lock allows the server to log from another thread while a test reads the lines.
    o.log = [this](const std::string& line) {
      std::lock_guard guard(mutex_);
      logged_.push_back(line);
    };
    return o;
  }

  // Returns a copy, so the caller can compare it after the lock is released.
  std::vector<std::string> logged() {
    std::lock_guard guard(mutex_);
    return logged_;
  }

  Answer create(const std::string& body) { return send(api_, certs_, http::verb::post, "/v2/payments", body); }

  std::mutex mutex_;
  std::vector<std::string> logged_;
  Certificates certs_ = makeCertificates("standins-test");
  PaymentsApi api_{certs_, options()};
};

TEST_F(PaymentsApiTest, CreatedPaymentLinksToItselfAndItsCheckoutAndShowsItsStatus) {
  const Answer created = create(kCompletePayment);
  // Ends the test here if creation failed, since the fields read below would be absent.
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.body["id"], "tr_1");
  EXPECT_EQ(created.body["mode"], "test");
  EXPECT_EQ(created.body["status"], "open");
  EXPECT_EQ(created.body["_links"]["checkout"]["href"], std::string(kCheckoutBase) + "tr_1");
  const std::string self = created.body["_links"]["self"]["href"];
  ASSERT_EQ(self, api_.baseUrl() + "v2/payments/tr_1");
  EXPECT_EQ(logged(), std::vector<std::string>{"payment tr_1 created for 15.00 euro"});

  api_.setStatus("tr_1", "paid");
  // baseUrl() ends in a slash, and a request target has to begin with one. Cutting at size() - 1
  // keeps that slash and leaves "/v2/payments/tr_1".
  const Answer fetched = send(api_, certs_, http::verb::get, self.substr(api_.baseUrl().size() - 1));
  ASSERT_EQ(fetched.status, 200) << fetched.body;
  EXPECT_EQ(fetched.body["status"], "paid");
  EXPECT_EQ(fetched.body["amount"], created.body["amount"]);

  // The status set directly must show up both over HTTP and in the summary, while the other fields
  // stay as they were sent.
  const std::optional<PaymentSummary> summary = api_.payment("tr_1");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->status, "paid");
  EXPECT_EQ(summary->amountValue, "15.00");
  EXPECT_EQ(summary->description, "1 cd");
  EXPECT_EQ(summary->redirectUrl, "https://shop.test/pending/o1");
  EXPECT_EQ(summary->webhookUrl, "https://shop.test/webhook");
}

TEST_F(PaymentsApiTest, IncompleteRequestsAreRefusedAndMakeNoPayment) {
  const struct {
    const char* what;
    const char* body;
  } cases[] = {
      {"not JSON", "amount=15.00"},
      {"not an object", R"(["15.00"])"},
      {"no amount", R"({"description":"1 cd","redirectUrl":"https://shop.test/p"})"},
      {"another currency",
       R"({"amount":{"currency":"USD","value":"15.00"},"description":"1 cd","redirectUrl":"https://shop.test/p"})"},
      {"a number as value",
       R"({"amount":{"currency":"EUR","value":15},"description":"1 cd","redirectUrl":"https://shop.test/p"})"},
      {"no description", R"({"amount":{"currency":"EUR","value":"15.00"},"redirectUrl":"https://shop.test/p"})"},
      {"empty return address",
       R"({"amount":{"currency":"EUR","value":"15.00"},"description":"1 cd","redirectUrl":""})"},
  };
  // The error body repeats the HTTP status, so both are compared.
  for (const auto& c : cases) {
    const Answer answer = create(c.body);
    EXPECT_EQ(answer.status, 422) << c.what;
    EXPECT_EQ(answer.body["status"], 422) << c.what;
  }
  // No refused request may store a payment or use up a number: the first complete one afterwards
  // still becomes tr_1.
  EXPECT_FALSE(api_.payment("tr_1"));
  EXPECT_EQ(create(kCompletePayment).body["id"], "tr_1");
}

TEST_F(PaymentsApiTest, RefusingTheNextPaymentRefusesThatOneOnly) {
  // The refusal is a one-time switch. The complete request that meets it gets 503 and clears it,
  // and the next one succeeds as tr_1, so the refused request took no number.
  api_.refuseNextPayment();
  EXPECT_TRUE(api_.refusesNextPayment());
  EXPECT_EQ(create(kCompletePayment).status, 503);
  EXPECT_FALSE(api_.refusesNextPayment());
  const Answer next = create(kCompletePayment);
  EXPECT_EQ(next.status, 201);
  EXPECT_EQ(next.body["id"], "tr_1");
  EXPECT_EQ(logged().front(), "payment refused, as asked");
}

}  // namespace
}  // namespace standins
