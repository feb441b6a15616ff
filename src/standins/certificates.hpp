#pragma once
// A certificate authority and a server certificate for localhost and 127.0.0.1,
// made at run time, so that a client under test talks real TLS to a stand-in
// and trusts only it.
#include <string>
#include <string_view>

namespace standins {

// PEM files in a fresh folder, which the object owns: the folder goes away with
// the object; a move hands it on. Default-made, it owns none.
struct Certificates {
  std::string dir;
  std::string caCertFile;      // the CA certificate, to trust in the client
  std::string serverCertFile;  // the server certificate, signed by the CA
  std::string serverKeyFile;   // its private key

  Certificates() = default;
  explicit Certificates(std::string folder);
  Certificates(Certificates&& other) noexcept;
  Certificates& operator=(Certificates&& other) noexcept;
  ~Certificates();
};

// Makes a folder named `prefix` plus a random part under $TMPDIR (or /tmp), the
// keys (EC P-256) and both certificates, valid from an hour ago for 30 days.
// Throws std::runtime_error when any step fails; the folder is then removed.
Certificates makeCertificates(std::string_view prefix);

}  // namespace standins
