#pragma once
// The SMTP authentication mechanisms and their answers.
#include <optional>
#include <string>
#include <string_view>

namespace mail {

enum class AuthMechanism { kCramMd5, kLogin, kPlain };

// The mechanism for an AUTH offer, read as text: CRAM-MD5 when it appears; LOGIN when
// it appears and PLAIN does not; PLAIN otherwise.
AuthMechanism chooseAuthMechanism(std::string_view offered);

// True for the mechanisms that put the password itself on the wire.
bool sendsPassword(AuthMechanism mechanism);

// RFC 4616 initial response, before base64: empty authzid, NUL, user, NUL, password.
std::string plainResponse(std::string_view user, std::string_view password);

// RFC 2195: the user, a blank and the lower-case hex HMAC-MD5 of `challenge` keyed with
// `password` (the challenge as the server sent it, already base64-decoded).
std::string cramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge);

std::string base64Encode(std::string_view bytes);
// nullopt when `text` is not valid base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace mail
