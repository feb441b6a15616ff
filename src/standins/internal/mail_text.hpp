#pragma once
// Reading a caught mail for the mail pages: its head and body, header values,
// and the quoted-printable body as text. Pure functions.
#include <string>
#include <string_view>

namespace standins {

struct MailParts {
  std::string head;
  std::string body;
};

// Splits at the first empty line; a mail without one is all head.
MailParts splitMail(const std::string& data);

// The value of a header line of `head`, unfolded; empty when absent.
std::string headerValue(const std::string& head, std::string_view name);

// Undoes quoted-printable: "=XY" bytes and "=" soft line breaks. A "=" that
// starts neither stays as it is.
std::string decodeQuotedPrintable(std::string_view text);

// The HTML a mail reader shows of the mail `data`: the text/html part of a
// multipart mail (its boundary from the Content-Type header), else the whole
// body, quoted-printable undone. Empty when a multipart mail has no such part.
std::string htmlBodyOf(const std::string& data);

}  // namespace standins
