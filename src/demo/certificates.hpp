#pragma once
// A certificate authority and a server certificate for 127.0.0.1, made at start,
// so that the payments client talks real TLS to the stand-in and trusts only it.
#include <string>

namespace demo {

// PEM files in a fresh folder under /tmp; the caller removes `dir` when done.
struct Certificates {
  std::string dir;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};

// Makes the folder, the keys and both certificates. Throws std::runtime_error
// when any step fails (a folder already made is then left behind).
Certificates makeCertificates();

}  // namespace demo
