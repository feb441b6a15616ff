/*
 * Runs the payments client over TLS against a fake API on the loopback address and compares the
 * raw requests the fake recorded with the results the client returned. A fixture test has its own
 * certificates and fake, builds clients from options that point at both, and may queue scripted
 * answers before a call. Failures come back as text in the result, starting with the method and
 * address when the transport failed and with the status when the API refused. Bad base addresses
 * and tokens make the constructor throw instead, which the last tests check without a server.
 */
#include "mollie/client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/output.hpp"
#include "mollie/payment_json.hpp"
#include "standins/certificates.hpp"
#include "standins/connect_proxy.hpp"
#include "standins/payments_api.hpp"

namespace mollie {
namespace {

using namespace std::chrono_literals;
using standins::ScriptedAnswer;

constexpr const char* kOrderId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
constexpr std::chrono::milliseconds kWait = 10s;

// Equal arguments give equal requests, so a test can build the expected body from a second call.
// Only the order id varies, which lets the concurrent test tell the bodies apart.
PaymentRequest sampleRequest(std::string orderId = kOrderId) {
  return PaymentRequest{.TotalCents = 3250,
                        .ItemCount = 3,
                        .OrderID = std::move(orderId),
                        .RedirectURL = "https://mirel.test/preorder/pending",
                        .WebhookURL = "https://mirel.test/preorder/webhook"};
}

// Tests reach the fake directly unless they set a proxy themselves.
void clearProxyEnvironment() {
  // libcurl takes its proxy settings from these variables. It does not read HTTP_PROXY in
  // capitals, so that one needs no clearing.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}

// A port on 127.0.0.1 that is bound but not listening: connecting is refused,
// and no other test can take the port while this lives.
struct RefusingPort {
  // Declared before the socket, which is built on it and must be destroyed first.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor socket{io};
  std::uint16_t port = 0;

  RefusingPort() {
    socket.open(boost::asio::ip::tcp::v4());
    // Port 0 lets the system choose. No listen call follows, and that is what makes connects fail.
    socket.bind({boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    port = socket.local_endpoint().port();
  }
};

class ClientTest : public testing::Test {
 protected:
  void SetUp() override { clearProxyEnvironment(); }

  ClientOptions options() const {
    ClientOptions options;
    options.baseUrl = api_.baseUrl();
    options.caFile = ca_.caCertFile;
    return options;
  }

  Client makeClient(std::string token = "test_abc123", bool testing = false) const {
    return Client(std::move(token), testing, options());
  }

  // Expects rather than asserts, since a function that returns a value cannot use the ASSERT
  // macros. With no request recorded it returns an empty one, as front() on an empty vector is
  // undefined.
  standins::RecordedRequest onlyRequest() const {
    const auto requests = api_.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? standins::RecordedRequest{} : requests.front();
  }

  // Must stay above api_, which is constructed from it.
  standins::Certificates ca_ = standins::makeCertificates("test-ca");
  standins::PaymentsApi api_{ca_};
};

// The line ends around each header make the match exact, so a longer token or an extra value would
// be noticed. libcurl can add an Expect header to larger POSTs by itself and then waits for an
// interim answer, so it has to be absent.
void expectProviderHeaders(const standins::RecordedRequest& request, const std::string& token) {
  EXPECT_NE(request.head.find("\r\nAuthorization: Bearer " + token + "\r\n"), std::string::npos)
      << request.head;
  EXPECT_NE(request.head.find("\r\nContent-Type: application/json\r\n"), std::string::npos)
      << request.head;
  EXPECT_NE(request.head.find("\r\nAccept: application/json\r\n"), std::string::npos)
      << request.head;
  EXPECT_EQ(request.head.find("Expect:"), std::string::npos) << request.head;
}

TEST_F(ClientTest, CreateSendsBodyAndHeadersAndReadsPayment) {
  const PaymentResult result = makeClient().createPayment(sampleRequest());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value().ID, "tr_1");
  EXPECT_EQ(result.value().Status, "open");
  EXPECT_EQ(result.value().CheckoutURL, "https://checkout.test/pay/tr_1");

  const standins::RecordedRequest request = onlyRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v2/payments");
  EXPECT_TRUE(request.head.starts_with("POST /v2/payments HTTP/1.1\r\n")) << request.head;
  expectProviderHeaders(request, "test_abc123");
  EXPECT_EQ(request.body, createPaymentBody(sampleRequest()));
  EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
}

TEST_F(ClientTest, FetchSendsSameHeadersWithoutBodyAndReportsCurrentStatus) {
  const Client client = makeClient();
  ASSERT_TRUE(client.createPayment(sampleRequest()));
  // The payment was open when created, so "paid" can only come from a new request.
  api_.setStatus("tr_1", "paid");

  const PaymentResult result = client.getPayment("tr_1");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value().ID, "tr_1");
  EXPECT_EQ(result.value().Status, "paid");

  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[1].head.starts_with("GET /v2/payments/tr_1 HTTP/1.1\r\n"))
      << requests[1].head;
  expectProviderHeaders(requests[1], "test_abc123");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[1].header("Content-Length"), "");
}

TEST_F(ClientTest, EmptyTokenSendsBearerAndBlank) {
  const Client client = makeClient("");
  ASSERT_TRUE(client.createPayment(sampleRequest()));
  ASSERT_TRUE(client.getPayment("tr_1"));
  ASSERT_EQ(api_.requests().size(), 2u);
  for (const auto& request : api_.requests()) {
    EXPECT_NE(request.head.find("\r\nAuthorization: Bearer \r\n"), std::string::npos)
        << request.head;
  }
}

// Clients that differ in the flag alone make the same calls. The whole heads are compared, so the
// flag may not show up in the address or any header.
TEST_F(ClientTest, TestingFlagChangesNoByte) {
  ASSERT_TRUE(makeClient("test_abc123", false).createPayment(sampleRequest()));
  ASSERT_TRUE(makeClient("test_abc123", true).createPayment(sampleRequest()));
  ASSERT_TRUE(makeClient("test_abc123", false).getPayment("tr_1"));
  ASSERT_TRUE(makeClient("test_abc123", true).getPayment("tr_1"));
  const auto requests = api_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].head, requests[1].head);
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_EQ(requests[2].head, requests[3].head);
}

TEST_F(ClientTest, FetchKeepsHostileIdsInOnePathSegment) {
  const Client client = makeClient();
  // Creates tr_1 first, so that ids like ../payments/tr_1 or tr_1#x would reach a real payment if
  // they were not escaped. The 404 in each case shows that the id was taken as one name.
  ASSERT_TRUE(client.createPayment(sampleRequest()));
  // Percent signs are escaped as well: %74r_1 becomes %2574r_1, which decodes to the text that was
  // given and not to tr_1.
  const struct {
    std::string id;
    std::string target;
  } cases[] = {{"a/b", "/v2/payments/a%2Fb"},
               {"tr_1?testmode=true", "/v2/payments/tr_1%3Ftestmode%3Dtrue"},
               {"..", "/v2/payments/%2E%2E"},
               {"../payments/tr_1", "/v2/payments/%2E%2E%2Fpayments%2Ftr_1"},
               {"tr_1#x", "/v2/payments/tr_1%23x"},
               {"%74r_1", "/v2/payments/%2574r_1"}};
  for (const auto& c : cases) {
    const std::size_t before = api_.requests().size();
    const PaymentResult result = client.getPayment(c.id);
    // The request must really go out with the id escaped; refusing the id locally would also give
    // an error.
    ASSERT_EQ(api_.requests().size(), before + 1) << c.id;
    EXPECT_EQ(api_.requests().back().target, c.target) << c.id;
    ASSERT_FALSE(result) << c.id;
    EXPECT_TRUE(result.error().starts_with("response failed with status 404 Not Found\npayload: {"))
        << c.id << ": " << result.error();
    EXPECT_NE(result.error().find("No payment exists with token " + c.id + "."), std::string::npos)
        << result.error();
  }
}

TEST_F(ClientTest, AnswersThatAreNotAPaymentGiveTheirErrors) {
  // One byte over the limit, the smallest answer that has to be refused.
  const std::string bigBody(kMaxAnswerBytes + 1, 'x');
  // The payload is passed on unchanged, line breaks included, and a redirect is reported rather
  // than followed. A 200 or 201 is no success by itself: the body must parse, stay within the
  // limit and have members of the right type.
  const struct {
    ScriptedAnswer answer;
    std::string error;  // exact, or the start when `prefixOnly`
    bool prefixOnly;
  } cases[] = {
      {ScriptedAnswer::reply(422, "Unprocessable Entity",
                             "{\"title\":\"bad\",\n\"detail\":\"amount\"}"),
       "response failed with status 422 Unprocessable Entity\npayload: "
       "{\"title\":\"bad\",\n\"detail\":\"amount\"}",
       false},
      {ScriptedAnswer::reply(302, "Found", ""),
       "response failed with status 302 Found\npayload: ", false},
      {ScriptedAnswer::reply(503, "Service Unavailable", "<html>down</html>"),
       "response failed with status 503 Service Unavailable\npayload: <html>down</html>", false},
      {ScriptedAnswer::reply(200, "OK", "<html>maintenance</html>"),
       "[json.exception.parse_error.101]", true},
      {ScriptedAnswer::reply(201, "Created", R"({"id":17,"status":"open"})"),
       R"(json: member "id" is number, not string)", false},
      {ScriptedAnswer::reply(200, "OK", bigBody),
       "POST " + api_.baseUrl() + "v2/payments: response body larger than", true},
  };
  const Client client = makeClient();
  for (const auto& c : cases) {
    api_.queueAnswer(c.answer);
    const PaymentResult result = client.createPayment(sampleRequest());
    ASSERT_FALSE(result) << c.error;
    if (c.prefixOnly) {
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST_F(ClientTest, RefusedConnectionGivesTransportText) {
  ClientOptions unreachable = options();
  const RefusingPort refusing;
  const std::uint16_t port = refusing.port;
  unreachable.baseUrl = "https://127.0.0.1:" + std::to_string(port) + "/";
  const PaymentResult result = Client("t", false, unreachable).getPayment("tr_1");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("GET " + unreachable.baseUrl +
                                       "v2/payments/tr_1: Failed to connect to 127.0.0.1 port " +
                                       std::to_string(port)))
      << result.error();
}

// With no CA file set, the test root is not among the trusted ones. The empty request list shows
// that the client stopped at the handshake, before it sent the token.
TEST_F(ClientTest, UntrustedCertificateIsRefused) {
  ClientOptions systemTrust = options();
  systemTrust.caFile.clear();
  const PaymentResult result = Client("t", false, systemTrust).createPayment(sampleRequest());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
  EXPECT_TRUE(api_.requests().empty());
}

TEST_F(ClientTest, CallsInARowReuseOneConnection) {
  const Client client = makeClient();
  ASSERT_TRUE(client.createPayment(sampleRequest()));
  ASSERT_TRUE(client.getPayment("tr_1"));
  ASSERT_FALSE(
      client.getPayment("tr_unknown"));  // a 404 with its body read keeps the connection too
  ASSERT_TRUE(client.getPayment("tr_1"));
  EXPECT_EQ(api_.requests().size(), 4u);
  EXPECT_EQ(api_.connectionCount(), 1u);
}

// All threads share one const client. Each creates a payment and fetches that same one, so a
// mixed-up answer shows as a foreign id.
TEST_F(ClientTest, ConcurrentCreatesAndFetchesAllGetTheirOwnAnswer) {
  constexpr int kThreads = 32;
  const Client client = makeClient();
  // Sized beforehand, so each thread writes its own element and no lock is needed.
  std::vector<std::string> failures(kThreads);
  std::vector<std::string> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const std::string orderId = "order-" + std::to_string(i);
      const PaymentResult created = client.createPayment(sampleRequest(orderId));
      if (!created) {
        failures[i] = "create: " + created.error();
        return;
      }
      ids[i] = created.value().ID;
      const PaymentResult fetched = client.getPayment(ids[i]);
      if (!fetched) {
        failures[i] = "fetch: " + fetched.error();
      } else if (fetched.value().ID != ids[i] ||
                 fetched.value().CheckoutURL != "https://checkout.test/pay/" + ids[i]) {
        failures[i] = "fetch answered " + fetched.value().ID + " for " + ids[i];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], "") << "thread " << i;
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(),
            static_cast<std::size_t>(kThreads));

  // Each create carried its own order, and the fake handed out the id to that order.
  std::set<std::string> bodies;
  // Each order id makes a different body, so 32 distinct bodies mean that no order took the place
  // of another.
  for (const auto& request : api_.requests()) {
    if (request.method == "POST") bodies.insert(request.body);
  }
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kThreads));
  // 64 requests over at most 32 connections mean that half of them or more reused one.
  EXPECT_LE(api_.connectionCount(), static_cast<std::size_t>(kThreads));
}

// The fake would answer properly after 3 s, well past the limit of 500 ms, so the error has to
// come from the client's own limit.
TEST_F(ClientTest, ProviderThatHangsGivesTimeoutError) {
  ClientOptions impatient = options();
  impatient.callTimeout = 500ms;
  api_.queueAnswer(ScriptedAnswer::usualAfter(3s));
  const PaymentResult result = Client("t", false, impatient).createPayment(sampleRequest());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("timed out"), std::string::npos) << result.error();
}

TEST_F(ClientTest, DroppedOrGarbledAnswerGivesTransportError) {
  for (const ScriptedAnswer& answer : {ScriptedAnswer::drop(), ScriptedAnswer::garbage()}) {
    api_.queueAnswer(answer);
    // A fresh client, so the failure lands on a new connection, which libcurl does not retry.
    const PaymentResult result = makeClient().createPayment(sampleRequest());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("POST " + api_.baseUrl() + "v2/payments: "))
        << result.error();
  }
  // One request for each answer: a create that failed halfway is not sent a second time.
  EXPECT_EQ(api_.requests().size(), 2u);
}

TEST_F(ClientTest, GoesThroughProxyFromEnvironment) {
  standins::ConnectProxy proxy;
  // Set after SetUp has cleared the variables and before the client is made.
  setenv("https_proxy", proxy.url().c_str(), 1);
  const Client client = makeClient();
  ASSERT_TRUE(client.createPayment(sampleRequest()));
  ASSERT_TRUE(client.getPayment("tr_1"));
  // Both calls share one tunnel, and the proxy is asked for just the host and port of the API.
  EXPECT_EQ(proxy.tunnelCount(), 1u);
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"127.0.0.1:" + std::to_string(api_.port())});
  EXPECT_EQ(api_.requests().size(), 2u);
}

// A base must be a full https address whose path ends in a slash, so that "v2/payments" lands
// below it. A slash at the end of a query or fragment does not count, as the cases with ?x=/ and
// #/ show.
TEST(ClientConstruction, RefusesBaseAddressesThatCannotBeResolvedAgainst) {
  for (const char* base : {"http://api.test/", "https://api.test", "https://api.test/v1",
                           "https://api.test/?x=/", "https://api.test/#/", "api.test/", ""}) {
    ClientOptions options;
    options.baseUrl = base;
    EXPECT_THROW(Client("t", false, options), base::StartupError) << base;
  }
  ClientOptions nested;
  nested.baseUrl = "https://gateway.test/mollie/";
  EXPECT_NO_THROW(Client("t", false, nested));
  EXPECT_NO_THROW(Client("t", false));
}

// A line break in the token would end the header and start another, and a zero byte would cut the
// text short where it is read as a C string. The third token is given with its length to keep that
// byte.
TEST(ClientConstruction, RefusesTokenThatWouldBreakTheHeader) {
  for (const std::string& token :
       std::vector<std::string>{"abc\r\nX-Injected: 1", "abc\n", std::string("ab\0c", 4)}) {
    EXPECT_THROW(Client(token, false), base::StartupError) << testing::PrintToString(token);
  }
}

}  // namespace
}  // namespace mollie
