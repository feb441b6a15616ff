/*
 * Covers start-up of the payments client through initMollie: the configured token replaces the one
 * in the environment and is sent with requests, and unusable settings raise a StartupError whose
 * text leaves the token out.
 */
#include "mollie/init_mollie.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/output.hpp"
#include "standins/certificates.hpp"
#include "standins/payments_api.hpp"

namespace mollie {
namespace {

TEST(InitMollie, ConfiguredTokenReplacesEnvironmentAndIsSent) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
  const standins::Certificates ca = standins::makeCertificates("test-ca");
  standins::PaymentsApi api(ca);
  api.requireToken("live_configured");
  // The environment starts with a different token, so the checks below can tell which of the two
  // was used.
  setenv(kTokenVariable, "test_from_environment", 1);

  ClientOptions options;
  options.baseUrl = api.baseUrl();
  options.caFile = ca.caCertFile;
  const std::unique_ptr<Client> client = initMollie("live_configured", true, options);

  ASSERT_NE(client, nullptr);
  EXPECT_STREQ(std::getenv(kTokenVariable), "live_configured");
  EXPECT_TRUE(client->testing());
  const PaymentResult result = client->getPayment("tr_unknown");
  EXPECT_EQ(api.requests().at(0).header("Authorization"), "Bearer live_configured");
  // A 404 for an unknown payment shows that the request got as far as the lookup with this token.
  EXPECT_TRUE(result.error().starts_with("response failed with status 404 Not Found"))
      << result.error();
}

TEST(InitMollie, UnusableSettingsEndStartUpWithoutShowingToken) {
  ClientOptions options;
  options.baseUrl = "http://plain.test/";
  try {
    initMollie("live_secret_token", false, options);
    FAIL() << "expected a start-up error";
  } catch (const base::StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("http://plain.test/"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("live_secret_token"), std::string::npos) << e.what();
  }
  try {
    // The options are the defaults here, so the line break in the token is the only fault. The
    // search below omits that line break and so finds the token however the message might quote
    // it.
    initMollie("live_secret_token\n", false);
    FAIL() << "expected a start-up error";
  } catch (const base::StartupError& e) {
    EXPECT_EQ(std::string(e.what()).find("live_secret_token"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace mollie
