/*
 * Chooses an authentication mechanism from the server's offer and builds the bytes of its answer.
 * The response builders return raw text; base64 is a separate step on top of OpenSSL's block
 * functions, and a CRAM-MD5 challenge has to be decoded before it is hashed.
 */
#include "mail/smtp_auth.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace mail {

AuthMechanism chooseAuthMechanism(std::string_view offered) {
  // A case-sensitive substring search over the whole offer; an empty offer matches nothing and so
  // ends at PLAIN.
  auto has = [&](std::string_view name) { return offered.find(name) != std::string_view::npos; };
  if (has("CRAM-MD5")) return AuthMechanism::kCramMd5;
  if (has("LOGIN") && !has("PLAIN")) return AuthMechanism::kLogin;
  return AuthMechanism::kPlain;
}

bool sendsPassword(AuthMechanism mechanism) { return mechanism != AuthMechanism::kCramMd5; }

std::string plainResponse(std::string_view user, std::string_view password) {
  std::string out;
  // Appended as a char, because the literal "\0" would count as an empty C string and add nothing.
  out += '\0';
  out.append(user);
  out += '\0';
  out.append(password);
  return out;
}

std::string cramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
       reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
  std::string out(user);
  out += ' ';
  // MD5 gives 16 bytes, so 32 hex digits follow the blank.
  for (unsigned int i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::string base64Encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8. The NUL
  // that EVP_EncodeBlock adds lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace mail
