#pragma once
// A certificate authority made at test time, for fakes that speak real TLS.
#include <string>

namespace testsupport {

struct TestCa {
  std::string dir;             // fresh temporary folder holding the files below
  std::string caCertFile;      // PEM: the CA certificate, to trust in the client under test
  std::string serverCertFile;  // PEM: server certificate for "localhost" and 127.0.0.1, signed by the CA
  std::string serverKeyFile;   // PEM: the server certificate's private key
};

// Creates a new CA and server certificate (EC P-256, valid for a day around now).
// Aborts the test program on an OpenSSL failure.
TestCa makeTestCa();

}  // namespace testsupport
