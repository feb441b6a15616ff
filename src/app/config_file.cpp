/*
 * Turns the YAML settings into a Config: loadConfig reads the file, parseConfig parses the text,
 * and a Filler takes key after key from the top-level mapping through a reader for the field's
 * kind. The first value that does not fit stops the filling, and its message, with line and
 * column, becomes the result. Failures travel as Status and Result up to loadConfig, which throws
 * them as base::StartupError. Nothing ties the list in configKeys to the fill calls in
 * parseConfig, so a new key has to be added to both.
 */
#include "app/config_file.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <string_view>
#include <utility>

#include "base/file.hpp"
#include "base/output.hpp"

namespace app {
namespace {

// Reading one key: done, or why its value does not fit the field.
using Status = base::Status<std::string>;

// yaml-cpp gives a quoted scalar the tag "!". The number and boolean readers therefore refuse
// mail_port: "25" with quotes and take it without them.
bool isPlainScalar(const YAML::Node& node) { return node.IsScalar() && node.Tag() != "!"; }

std::string position(const YAML::Node& node) {
  // yaml-cpp counts lines and columns from 0, an editor from 1.
  return fmt::format("line {}, column {}", node.Mark().line + 1, node.Mark().column + 1);
}

Status readText(const YAML::Node& node, const char* key, std::string& field) {
  if (!node.IsScalar()) return base::fail(fmt::format("{}: {} must be a single value", position(node), key));
  // Scalar() is the text before any conversion, so a password written as 0123 keeps its leading
  // zero.
  field = node.Scalar();
  return {};
}

// The numeric base of a YAML 1.2 core-schema integer (decimal with an optional
// sign, 0o octal, 0x hexadecimal) and its digits; base 0 when it is none.
std::pair<int, std::string_view> integerDigits(std::string_view text) {
  auto allOf = [](std::string_view digits, std::string_view set) {
    // The test for empty matters: find_first_not_of finds nothing in an empty text, and a lone "-"
    // or "0x" would pass as a number.
    return !digits.empty() && digits.find_first_not_of(set) == std::string_view::npos;
  };
  // The prefix is cut off because from_chars does not accept it: "0o17" gives base 8 and "17",
  // which is 15. The returned view points into `text`, which has to outlive it.
  if (text.starts_with("0o") && allOf(text.substr(2), "01234567")) return {8, text.substr(2)};
  if (text.starts_with("0x") && allOf(text.substr(2), "0123456789abcdefABCDEF")) {
    return {16, text.substr(2)};
  }
  std::string_view unsigned_ = text;
  if (text.starts_with('+') || text.starts_with('-')) unsigned_.remove_prefix(1);
  if (!allOf(unsigned_, "0123456789")) return {0, {}};
  // from_chars reads a leading minus but no plus, so "+25" is passed on as "25" and "-5" as it
  // stands.
  return {10, text.starts_with('+') ? unsigned_ : text};
}

std::string shown(const YAML::Node& node) {
  return node.IsScalar() ? "\"" + node.Scalar() + "\"" : std::string("a list or mapping");
}

Status readInteger(const YAML::Node& node, const char* key, std::int64_t& field) {
  if (isPlainScalar(node)) {
    auto [base, digits] = integerDigits(node.Scalar());
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A number beyond 64 bits, such as 9223372036854775808, sets `error` and is refused rather
    // than clipped. The field is written only on success and otherwise keeps its default.
    if (base != 0 && error == std::errc() && end == digits.data() + digits.size()) {
      field = value;
      return {};
    }
  }
  return base::fail(fmt::format("{}: {} must be an integer, not {}", position(node), key, shown(node)));
}

// YAML 1.2 core-schema booleans.
// A lifetime: a negative one would make a malformed Cache-Control header.
Status readSeconds(const YAML::Node& node, const char* key, std::int64_t& field) {
  // Read into a local first, so that a negative number never reaches the field.
  std::int64_t seconds = 0;
  if (Status read = readInteger(node, key, seconds); !read) return read;
  if (seconds < 0) {
    return base::fail(fmt::format("{}: {} must be 0 or more seconds, not {}", position(node), key, seconds));
  }
  field = seconds;
  return {};
}

Status readBoolean(const YAML::Node& node, const char* key, bool& field) {
  if (isPlainScalar(node)) {
    const std::string& text = node.Scalar();
    // Only these spellings count; "yes", "on" and "tRue" are refused with a message.
    for (const char* truth : {"true", "True", "TRUE"}) {
      if (text == truth) {
        field = true;
        return {};
      }
    }
    for (const char* falsity : {"false", "False", "FALSE"}) {
      if (text == falsity) {
        field = false;
        return {};
      }
    }
  }
  return base::fail(fmt::format("{}: {} must be true or false, not {}", position(node), key, shown(node)));
}

// The text of line `index` (0-based) of `text`.
std::string_view lineAt(std::string_view text, std::size_t index) {
  for (; index > 0; --index) {
    const std::size_t end = text.find('\n');
    // An index past the last line gives an empty text: for "a\nb", index 1 gives "b" and index 2
    // nothing.
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  return text.substr(0, text.find('\n'));
}

// "key:value" with no blank after the colon reads as one plain text that runs on
// into the next line, where the parser first notices; the mistake is the line before.
std::string syntaxFault(std::string_view text, const YAML::Exception& e) {
  // Counted from 0, so the same number, read from 1, names the line before. That is why the
  // message about the missing blank prints `line` and the general one `line + 1`.
  const std::size_t line = static_cast<std::size_t>(e.mark.line);
  if (line > 0) {
    const std::string_view before = lineAt(text, line - 1);
    const std::size_t colon = before.find(':');
    const bool keyWithoutBlank = colon != std::string_view::npos && colon > 0 &&
                                 colon + 1 < before.size() && before[colon + 1] != ' ' &&
                                 before.find_first_of(" \t\"'#") > colon;
    if (keyWithoutBlank) {
      return fmt::format("line {}, column {}: a blank must follow the colon after \"{}\"", line,
                         colon + 2, before.substr(0, colon));
    }
  }
  return fmt::format("line {}, column {}: {}", line + 1, e.mark.column + 1, e.msg);
}

// Fills the record key by key and keeps the first key that does not fit.
class Filler {
 public:
  explicit Filler(const YAML::Node& top) : top_(top) {}

  template <class Field, class Reader>
  void operator()(const char* key, Field& field, Reader read) {
    // After the first failure the remaining calls do nothing, which keeps the first message and
    // lets parseConfig check once at the end.
    if (!status_) return;
    YAML::Node node = top_[key];
    // IsDefined has to come first: a missing key gives an invalid node, and asking such a node for
    // its type throws. Returning here leaves the default from Config in place.
    if (!node.IsDefined() || node.IsNull()) return;
    status_ = read(node, key, field);
  }

  const Status& status() const { return status_; }

 private:
  // A reference, so the node has to outlive the Filler; parseConfig keeps both in the same block.
  const YAML::Node& top_;
  Status status_;
};

}  // namespace

const std::vector<std::string_view>& configKeys() {
  static const std::vector<std::string_view> keys = {
      "mollie_token", "mollie_testing", "mollie_webhook", "mollie_redirect_url", "mail_server",
      "mail_port",    "mail_user",      "mail_pass",      "from_addr",           "bcc",
      "site_url",     "artist_name",    "tour_title",   "contact_email",
      "request_head_timeout", "idle_timeout", "request_head_memory", "page_max_age"};
  return keys;
}

base::Result<Config, std::string> parseConfig(std::string_view yamlText) {
  Config config;
  try {
    YAML::Node top = YAML::Load(std::string(yamlText));
    // Text that is empty or holds only comments loads as null, and the defaults are returned
    // before the mapping test could refuse it.
    if (!top.IsDefined() || top.IsNull()) return config;
    if (!top.IsMap()) return base::fail("the top level of the settings is not a mapping");
    Filler fill(top);
    fill("mollie_token", config.MollieToken, readText);
    fill("mollie_testing", config.MollieTesting, readBoolean);
    fill("mollie_webhook", config.MollieWebhook, readText);
    fill("mollie_redirect_url", config.MollieRedirectURL, readText);
    fill("mail_server", config.MailServer, readText);
    fill("mail_port", config.MailPort, readInteger);
    fill("mail_user", config.MailUser, readText);
    fill("mail_pass", config.MailPass, readText);
    fill("from_addr", config.FromAddr, readText);
    fill("bcc", config.BCC, readText);
    fill("site_url", config.SiteURL, readText);
    fill("artist_name", config.ArtistName, readText);
    fill("tour_title", config.TourTitle, readText);
    fill("contact_email", config.ContactEmail, readText);
    fill("request_head_timeout", config.RequestHeadTimeout, readInteger);
    fill("idle_timeout", config.IdleTimeout, readInteger);
    fill("request_head_memory", config.RequestHeadMemory, readInteger);
    fill("page_max_age", config.PageMaxAge, readSeconds);
    if (!fill.status()) return base::fail(fill.status().error());
  } catch (const YAML::Exception& e) {
    // The YAML library reports a syntax fault only by throwing.
    return base::fail(syntaxFault(yamlText, e));
  }
  return config;
}

Config loadConfig(const std::string& path) {
  std::string text;
  if (base::Status<base::FileError> read = base::readWholeFile(path, text); !read) {
    throw base::StartupError(
        fmt::format("Can't open config file at {}; {}", path, read.error().text(path)));
  }
  base::Result<Config, std::string> parsed = parseConfig(text);
  if (!parsed) {
    throw base::StartupError(fmt::format("Can't parse config file at {}; {}", path, parsed.error()));
  }
  return std::move(parsed).value();
}

}  // namespace app
