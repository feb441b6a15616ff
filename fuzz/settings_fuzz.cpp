// The settings file reader. Properties: any text gives settings or a reason,
// never an exception; settings that were read, written back as YAML with every
// text double-quoted, read again as the same settings.
#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "app/config_file.hpp"
#include "property.hpp"

namespace {

// Builds a YAML double-quoted scalar that stays on one line: quotes and backslashes get a
// backslash, control bytes become \x escapes. Bytes from 0x80 up pass through untouched, so
// multi-byte UTF-8 sequences stay whole.
std::string yamlQuoted(std::string_view text) {
  std::string out = "\"";
  // Unsigned, because a plain char may be signed and a byte such as 0xc3 would then count as below
  // 0x20.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // Two hex digits each: a line feed becomes \x0a, so it can neither end the line nor be
      // folded into a blank.
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The port and the flag go out unquoted: parseConfig refuses a quoted scalar where it wants an
// integer or a boolean.
std::string writeBack(const app::Config& c) {
  return fmt::format(
      "mollie_token: {}\nmollie_testing: {}\nmollie_webhook: {}\nmollie_redirect_url: {}\nmail_server: {}\n"
      "mail_port: {}\nmail_user: {}\nmail_pass: {}\nfrom_addr: {}\nbcc: {}\n",
      yamlQuoted(c.MollieToken), c.MollieTesting ? "true" : "false", yamlQuoted(c.MollieWebhook),
      yamlQuoted(c.MollieRedirectURL), yamlQuoted(c.MailServer), c.MailPort, yamlQuoted(c.MailUser),
      yamlQuoted(c.MailPass), yamlQuoted(c.FromAddr), yamlQuoted(c.BCC));
}

bool same(const app::Config& a, const app::Config& b) {
  return a.MollieToken == b.MollieToken && a.MollieTesting == b.MollieTesting && a.MollieWebhook == b.MollieWebhook &&
         a.MollieRedirectURL == b.MollieRedirectURL && a.MailServer == b.MailServer && a.MailPort == b.MailPort &&
         a.MailUser == b.MailUser && a.MailPass == b.MailPass && a.FromAddr == b.FromAddr && a.BCC == b.BCC;
}

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xc3 shifted right by 5 is 0x6, so 2 bytes. A
    // continuation byte such as 0x80 matches no case and gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // Checked before the inner loop, which relies on i + n staying within the text.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<app::Config, std::string> parsed = base::fail(std::string("not read"));
  try {
    parsed = app::parseConfig(text);
  } catch (...) {
    fuzz::require(false, "the settings reader threw", text);
  }
  // A refusal with a reason is a permitted outcome; only accepted settings go on to the round
  // trip.
  if (!parsed) return 0;
  const app::Config& config = parsed.value();
  const std::string again = writeBack(config);
  // YAML text is UTF-8: values of other bytes cannot be written back as read.
  if (!validUtf8(again)) return 0;
  const auto reread = app::parseConfig(again);
  // The success test comes first, so value() is reached only when the second read gave settings.
  fuzz::require(reread && same(config, reread.value()), "settings written back read the same", again);
  return 0;
}
