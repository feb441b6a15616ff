/*
 * Checks what the settings say, beyond whether the file parses: misspelled keys, keys glued to
 * their values, and values with which payments, mail or public links would not work.
 * checkSettingsMeaning first maps each top-level key to its line, and both the key checks and
 * ValueChecks use that map to place their findings. The key checks work on the file's text, the
 * value checks on the loaded Config, so both arguments must come from the same file. Findings go
 * to the Report and nothing is returned.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/config_file.hpp"
#include "mail/address.hpp"

namespace tools {
namespace {

// More edits than this and a key is not taken for a misspelling of another.
constexpr std::size_t kMaxSlipEdits = 3;
// The confirmation mail's blind copy goes to this display name and the bcc address.
constexpr std::string_view kBccName = "admin";
constexpr std::string_view kHttps = "https://";

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table instead of all of it. After i characters of a, row[j] is the distance to the first j
// characters of b. For "bc" and "bcc" the row goes from 0 1 2 3 to 1 0 1 2 and then 2 1 0 1, so
// the result is 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The value about to be overwritten is the diagonal neighbour of the next column, so it has
      // to be saved first.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool isKnownKey(std::string_view key) {
  const auto& keys = app::configKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The top-level keys as written, with their 1-based lines.
std::map<std::string, std::size_t> keyLines(std::string_view text) {
  std::map<std::string, std::size_t> lines;
  try {
    const YAML::Node top = YAML::Load(std::string(text));
    // A file that is not a map, such as one made up of a single glued line, has no keys to list;
    // checkGluedKeys still looks at its text.
    if (!top.IsMap()) return lines;
    for (const auto& member : top) {
      if (member.first.IsScalar()) {
        // The parser counts lines from 0, hence the + 1. emplace keeps the first line should a key
        // come up twice.
        lines.emplace(member.first.Scalar(), static_cast<std::size_t>(member.first.Mark().line) + 1);
      }
    }
  } catch (const YAML::Exception&) {
    // The parse failure itself is reported by the settings check.
  }
  // Empty after a parse failure, because nothing is added until the whole text has loaded.
  // checkKeys then stays silent, while checkGluedKeys can still point at a glued line.
  return lines;
}

// A line "mail_port:587": without a blank after the colon YAML reads one text,
// not a key and a value, and the setting stays empty.
void checkGluedKeys(const std::string& path, std::string_view text,
                    const std::map<std::string, std::size_t>& keys, Report& report) {
  std::size_t lineNumber = 0;
  // Using <= lets the last line be seen without a final newline. The line count goes up in the
  // loop header and start moves on before the first continue, so skipped lines are counted too.
  for (std::size_t start = 0; start <= text.size(); ++lineNumber) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t colon = line.find(':');
    // Skips lines without a colon, with nothing before it, or with nothing after it: "bcc:" is a
    // proper key with an empty value.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= line.size()) continue;
    // A blank, quote or # before the colon means an indented, quoted or commented line, or plain
    // prose, not a top-level key.
    if (line[colon + 1] == ' ' || line.find_first_of(" \t\"'#") < colon) continue;
    const std::string_view key = line.substr(0, colon);
    // Leaves out keys that YAML did read, and words that are neither a setting nor close to one,
    // so that other text with a colon is not reported.
    if (keys.contains(std::string(key)) || (!isKnownKey(key) && nearestSettingsKey(key).empty())) continue;
    report.problem(path, fmt::format("\"{}\" has no blank after the colon, so YAML does not read it as "
                                     "the setting {}; write \"{}: {}\"",
                                     line, key, key, line.substr(colon + 1)),
                   lineNumber + 1);
  }
}

// Unknown keys are only warnings, with the nearest known key as a hint when one is close enough.
void checkKeys(const std::string& path, const std::map<std::string, std::size_t>& keys, Report& report) {
  for (const auto& [key, line] : keys) {
    // A key with a colon inside is a setting written without a blank: checkGluedKeys.
    if (isKnownKey(key) || key.find(':') != std::string::npos) continue;
    const std::string_view nearest = nearestSettingsKey(key);
    const std::string hint = nearest.empty() ? std::string("; the server ignores it")
                                             : fmt::format("; did you mean {}?", nearest);
    report.warning(path, fmt::format("unknown setting {}{}", key, hint), line);
  }
}

// Puts the setting's name before each finding and looks up its line. It holds references only, so
// the path, the key map and the report must outlive it.
class ValueChecks {
 public:
  ValueChecks(const std::string& path, const std::map<std::string, std::size_t>& keys, Report& report)
      : path_(path), keys_(keys), report_(report) {}

  void problem(std::string_view key, std::string text) {
    const auto line = keys_.find(std::string(key));
    // A setting absent from the file has no line, so 0 is passed; this happens when a value is
    // reported as empty because its key was never written.
    report_.problem(path_, fmt::format("{}: {}", key, text), line == keys_.end() ? 0 : line->second);
  }
  void warning(std::string_view key, std::string text) {
    const auto line = keys_.find(std::string(key));
    report_.warning(path_, fmt::format("{}: {}", key, text), line == keys_.end() ? 0 : line->second);
  }

 private:
  const std::string& path_;
  const std::map<std::string, std::size_t>& keys_;
  Report& report_;
};

// Each setting gets at most one finding, with the empty case tested first. The messages quote the
// addresses but not the token, which is a secret and should stay out of the report.
void checkPayments(const app::Config& config, ValueChecks& check) {
  if (config.MollieToken.empty()) {
    check.problem("mollie_token", "empty; the payments provider refuses every payment");
  } else if (!config.MollieToken.starts_with("test_") && !config.MollieToken.starts_with("live_")) {
    check.warning("mollie_token", "does not begin with test_ or live_, as the provider's tokens do");
  }
  if (config.MollieWebhook.empty()) {
    check.problem("mollie_webhook", "empty; paid orders are never followed up and no mail goes out");
  } else if (!config.MollieWebhook.starts_with(kHttps)) {
    check.problem("mollie_webhook", fmt::format("\"{}\" is not an https address; the provider cannot "
                                                "report payments to it",
                                                config.MollieWebhook));
  }
  const std::string& back = config.MollieRedirectURL;
  if (back.empty()) {
    // Plain http is accepted here, unlike for the webhook, since it is the buyer's browser that
    // follows this address.
    check.problem("mollie_redirect_url", "empty; the provider refuses every payment");
  } else if (!back.starts_with(kHttps) && !back.starts_with("http://")) {
    check.problem("mollie_redirect_url", fmt::format("\"{}\" is not a web address", back));
  } else if (back.ends_with('/')) {
    check.problem("mollie_redirect_url", fmt::format("\"{}\" ends in \"/\"; buyers would come back to "
                                                     "an address with two slashes",
                                                     back));
  }
}

void checkMail(const app::Config& config, ValueChecks& check) {
  if (config.MailServer.empty()) check.problem("mail_server", "empty; no confirmation mail can be sent");
  // Valid ports run from 1 to 65535, so a port left at 0 is reported too.
  if (config.MailPort <= 0 || config.MailPort > 65535) {
    check.problem("mail_port", fmt::format("{} is no port; no confirmation mail can be sent", config.MailPort));
  }
  if (const mail::AddressResult from = mail::parseAddress(config.FromAddr); !from.ok()) {
    check.problem("from_addr", fmt::format("\"{}\" is not an address the mail client takes ({}); every "
                                           "confirmation mail would fail",
                                           config.FromAddr, from.error()));
  }
  // Tested in the form it is sent in, with the display name put around it. That is why bcc must be
  // a bare address, whereas from_addr is parsed just as written.
  const std::string blindCopy = mail::formatAddress(kBccName, config.BCC);
  if (config.BCC.empty() || !mail::parseAddress(blindCopy).ok()) {
    check.problem("bcc", fmt::format("\"{}\" is not a bare address such as admin@example.org; every "
                                     "confirmation mail would fail",
                                     config.BCC));
  }
}

// The public address the feeds, the sitemap and the link previews build on.
void checkSite(const app::Config& config, ValueChecks& check) {
  const std::string& url = config.SiteURL;
  if (url.empty()) {
    check.warning("site_url", "not set; the sitemap, link previews, structured data and calendar links "
                              "leave out every absolute address");
  } else if (!url.starts_with(kHttps) && !url.starts_with("http://")) {
    check.problem("site_url", fmt::format("\"{}\" is not a web address such as https://www.example.org", url));
  } else if (const std::string_view host = std::string_view(url).substr(url.find("://") + 3);
             host.empty() || host.front() == '/' ||
             url.find_first_of(" \t?#\"<>\\") != std::string::npos) {
    check.problem("site_url", fmt::format("\"{}\" is not a web address such as https://www.example.org", url));
  } else if (url.ends_with('/')) {
    check.warning("site_url", fmt::format("\"{}\" ends in \"/\"; write the address without it", url));
  } else if (!url.starts_with(kHttps)) {
    check.warning("site_url", fmt::format("\"{}\" is not an https address; search engines and link "
                                          "previews prefer the https one",
                                          url));
  }
  if (config.ArtistName.empty()) {
    check.warning("artist_name", "not set; the calendar's shows name no artist");
  }
}

}  // namespace

// Returns the closest known key, or an empty view when each is more than kMaxSlipEdits away.
// Starting best one above the limit makes the single comparison enforce it, and on a tie the key
// listed first wins. A known key finds itself, at distance 0.
std::string_view nearestSettingsKey(std::string_view key) {
  std::string_view nearest;
  std::size_t best = kMaxSlipEdits + 1;
  for (std::string_view known : app::configKeys()) {
    const std::size_t distance = editDistance(key, known);
    if (distance < best) {
      best = distance;
      nearest = known;
    }
  }
  return nearest;
}

void checkSettingsMeaning(const std::string& path, std::string_view text, const app::Config& config,
                          Report& report) {
  // Must stay alive until the last check, because ValueChecks refers to it.
  const std::map<std::string, std::size_t> keys = keyLines(text);
  checkKeys(path, keys, report);
  checkGluedKeys(path, text, keys, report);
  ValueChecks check(path, keys, report);
  checkPayments(config, check);
  checkMail(config, check);
  checkSite(config, check);
}

}  // namespace tools
