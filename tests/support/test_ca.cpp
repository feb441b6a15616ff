/*
 * Builds a throwaway certificate authority and a server certificate signed by it, and writes them
 * as PEM files into a fresh temporary folder. newCert fills in what both certificates share;
 * makeTestCa then adds issuer and extensions and signs last, because the signature covers all of
 * them. The CA's private key stays in memory and is freed on return, so nothing more can be signed
 * by this CA later.
 */
#include "support/test_ca.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "support/temp_root.hpp"

namespace testsupport {
namespace {

// Being noreturn, it lets callers go on after a check without an error path of their own.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "test CA: %s failed\n", what);
  std::abort();
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr newKey() {
  KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) fail("key generation");
  return key;
}

// `value` uses OpenSSL's configuration syntax, where a leading "critical," sets the critical flag.
// The context supplies the certificates that "hash" and "keyid" take their key data from.
// X509_add_ext stores a copy, so the local extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) fail("certificate extension");
  X509_EXTENSION_free(ext);
}

// The result has no issuer, extensions or signature yet; the caller adds them in that order.
CertPtr newCert(EVP_PKEY* key, const char* commonName, long serial) {
  CertPtr cert(X509_new(), &X509_free);
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour back tolerates small clock differences.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

void writeCert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || PEM_write_X509(f, cert) != 1) fail("writing certificate");
  std::fclose(f);
}

// Written without a cipher, so a server can load the key without a passphrase.
void writeKey(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("writing key");
  }
  std::fclose(f);
}

}  // namespace

TestCa makeTestCa() {
  TestCa ca;
  ca.dir = makeTempDir("test-ca");
  ca.caCertFile = ca.dir + "/ca.pem";
  ca.serverCertFile = ca.dir + "/server.pem";
  ca.serverKeyFile = ca.dir + "/server.key";

  KeyPtr caKey = newKey();
  CertPtr caCert = newCert(caKey.get(), "Test CA", 1);
  // A root names itself as issuer.
  X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get()));
  addExtension(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must come before the server's "keyid" extension, which copies this identifier.
  addExtension(caCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(caCert.get(), caKey.get(), EVP_sha256()) == 0) fail("signing the CA");

  KeyPtr serverKey = newKey();
  CertPtr serverCert = newCert(serverKey.get(), "localhost", 2);
  // Must equal the CA's subject, or a client cannot link the two certificates.
  X509_set_issuer_name(serverCert.get(), X509_get_subject_name(caCert.get()));
  addExtension(serverCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(serverCert.get(), caCert.get(), NID_subject_alt_name,
               "DNS:localhost,IP:127.0.0.1");
  addExtension(serverCert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(serverCert.get(), caCert.get(), NID_authority_key_identifier, "keyid");
  if (X509_sign(serverCert.get(), caKey.get(), EVP_sha256()) == 0) fail("signing the server");

  writeCert(ca.caCertFile, caCert.get());
  writeCert(ca.serverCertFile, serverCert.get());
  writeKey(ca.serverKeyFile, serverKey.get());
  return ca;
}

}  // namespace testsupport
