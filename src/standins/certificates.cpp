/*
 * Creates a throwaway CA and a server certificate signed by it with OpenSSL, and stores them as
 * PEM files in a temporary folder. makeCertificates makes the folder first and hands it to a
 * Certificates object, then builds and signs everything in memory and writes the files last. A
 * failed check throws, and the destructor of that object then removes the folder. The CA's private
 * key is not written out, so nothing more can be signed once the function returns.
 */
#include "standins/certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace standins {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("stand-in certificates: ") + what + " failed");
}

KeyPtr newKey() {
  KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  check(key != nullptr, "key generation");
  return key;
}

// The context tells OpenSSL which certificate is subject and which is issuer. The value "hash" is
// computed from the subject's public key and "keyid" is taken from the issuer's key identifier, so
// both must be set before the call that needs them.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  // X509_add_ext appends a copy (-1 means at the end), so the extension is freed here in either
  // case. The check comes last, since throwing earlier would leak it.
  bool added = ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  check(added, "certificate extension");
}

// The result has no issuer, extensions or signature yet. The caller adds them and signs last,
// because the signature covers everything else.
CertPtr newCert(EVP_PKEY* key, const char* commonName, long serial) {
  CertPtr cert(X509_new(), &X509_free);
  check(cert != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Offsets are seconds from now. The hour back tolerates a clock that runs slightly behind; 30 *
  // 86400 = 2592000 seconds is 30 days.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

void writePem(const std::string& path, const std::function<int(FILE*)>& write) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "opening a PEM file");
  int written = write(file);
  // fclose runs first, so the file is closed even when writing failed, and an error while flushing
  // counts as a failure too. The PEM writers return 1 on success.
  check(std::fclose(file) == 0 && written == 1, "writing a PEM file");
}

void removeFolder(const std::string& dir) {
  // An empty name means that the object owns no folder, as after a move.
  if (dir.empty()) return;
  std::error_code ignored;  // a stand-in's leftover in the temporary folder harms nobody
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace

// dir is declared first in the struct and so is initialised before the three paths that read it.
Certificates::Certificates(std::string folder)
    : dir(std::move(folder)),
      caCertFile(dir + "/ca.pem"),
      serverCertFile(dir + "/server.pem"),
      serverKeyFile(dir + "/server.key") {}

// std::exchange leaves the source's dir empty for certain, which a plain string move does not
// promise. Otherwise both destructors could remove the same folder.
Certificates::Certificates(Certificates&& other) noexcept
    : dir(std::exchange(other.dir, {})),
      caCertFile(std::move(other.caCertFile)),
      serverCertFile(std::move(other.serverCertFile)),
      serverKeyFile(std::move(other.serverKeyFile)) {}

Certificates& Certificates::operator=(Certificates&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own folder.
  if (this == &other) return *this;
  removeFolder(dir);
  dir = std::exchange(other.dir, {});
  caCertFile = std::move(other.caCertFile);
  serverCertFile = std::move(other.serverCertFile);
  serverKeyFile = std::move(other.serverKeyFile);
  return *this;
}

Certificates::~Certificates() { removeFolder(dir); }

Certificates makeCertificates(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. With the prefix "shop" and no TMPDIR the pattern is
  // "/tmp/shop.XXXXXX"; mkdtemp replaces the X's in place, so pattern then holds the real folder
  // name.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + std::string(prefix) + ".XXXXXX";
  check(::mkdtemp(pattern.data()) != nullptr, "making the certificate folder");
  // From here on the folder has an owner, so an exception in a later step removes it.
  Certificates certs(pattern);

  KeyPtr caKey = newKey();
  CertPtr ca = newCert(caKey.get(), "Mirel stand-in CA", 1);
  // A root certificate names itself as issuer.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be added before the server certificate asks for "keyid", which reads this identifier.
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) != 0, "signing the CA");

  KeyPtr serverKey = newKey();
  CertPtr server = newCert(serverKey.get(), "localhost", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  // Clients compare the host they connect to with these entries, so both the name and the address
  // are listed.
  addExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  // Signed with the CA's key, not the server's own. X509_sign returns the signature's size, 0 on
  // failure.
  check(X509_sign(server.get(), caKey.get(), EVP_sha256()) != 0, "signing the server");

  writePem(certs.caCertFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
  writePem(certs.serverCertFile, [&](FILE* f) { return PEM_write_X509(f, server.get()); });
  writePem(certs.serverKeyFile, [&](FILE* f) {
    return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return certs;
}

}  // namespace standins
