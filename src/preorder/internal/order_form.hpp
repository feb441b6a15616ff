#pragma once
// The buyer's order form (the summary page's address step) and the checks an
// order must pass before anything is stored: a count of copies within bounds,
// every field filled, an e-mail address that can receive the confirmation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preorder {

// The shop's refusals, shown to the buyer on the summary page beside the field
// at fault.
inline constexpr char kAllFieldsRequired[] = "Alle velden zijn verplicht";

inline constexpr char kNameMissing[] = "Vul je naam in.";
inline constexpr char kEmailMissing[] = "Vul je e-mailadres in.";
inline constexpr char kAddressMissing[] = "Vul je straat en huisnummer in.";
inline constexpr char kPostcodeMissing[] = "Vul je postcode in.";
inline constexpr char kCityMissing[] = "Vul je woonplaats in.";

inline constexpr char kEmailUnusable[] = "Dit e-mailadres kunnen we niet gebruiken.";
inline constexpr char kEmailMalformed[] =
    "Schrijf je e-mailadres als naam@voorbeeld.nl, zonder spaties of andere tekst erbij.";
inline constexpr char kEmailTooLong[] =
    "Dit e-mailadres is te lang: hoogstens 254 tekens, waarvan 64 voor de @.";
inline constexpr char kEmailQuoted[] = "Gebruik een e-mailadres zonder aanhalingstekens.";

inline constexpr char kTooFewCopies[] = "Bestel minstens één exemplaar.";
inline constexpr char kTooManyCopies[] = "Je kunt maximaal 100 exemplaren per bestelling bestellen.";

inline constexpr char kNotForSale[] = "Deze cd is op dit moment niet te koop.";
inline constexpr char kSoldOut[] = "Uitverkocht: alle exemplaren zijn weg.";
inline constexpr char kTooFewLeft[] = "Zoveel exemplaren hebben we niet meer.";
// Beside the count when fewer copies are left than asked for.
inline constexpr char kOneLeft[] = "Er is nog maar 1 exemplaar over.";
inline constexpr char kSomeLeft[] = "Er zijn nog maar {} exemplaren over.";

struct OrderForm {
  std::int64_t count = 0;
  std::string name;
  std::string email;
  std::string address;
  std::string postcode;
  std::string city;
  std::string token;  // the summary's one-time token; empty from older forms
};

// The names by which the summary page marks a field at fault.
inline constexpr std::string_view kCountField = "count";

// A field the buyer must correct, with the text shown beside it.
struct FieldFault {
  std::string_view field;
  std::string message;
};

// Why an order cannot be placed as sent: the message at the top of the summary
// page and every field at fault. Empty when the order may be placed.
struct Refusal {
  std::string_view message;
  std::vector<FieldFault> faults;

  bool refused() const { return !message.empty(); }
};

// The count's own check, which the summary makes before asking for an address.
Refusal countRefusal(std::int64_t count);

// The count against the copies still for sale: `forSale` false when there is no
// product on sale, `left` absent for no limit. Refuses an order of more than are
// left, saying how many are.
Refusal stockRefusal(bool forSale, std::optional<std::int64_t> left, std::int64_t count);

// The whole form: the count first (a wrong count hides the address step), then
// the text fields, each empty (or blank) one marked, then the e-mail address.
Refusal orderRefusal(const OrderForm& form);

// Whether the buyer's e-mail address can receive the confirmation mail.
// The longest address a mail server must take on the envelope (RFC 5321's 256
// bytes of a path, less its angle brackets).
inline constexpr std::size_t kMaxEmailBytes = 254;
// The longest part before the "@" that a server must take (RFC 5321).
inline constexpr std::size_t kMaxLocalPartBytes = 64;

// Why `email` cannot be used, as the text shown beside the field; empty when it
// can. It must be one bare address (no name, comment or blanks around it) that
// the mail client's own parser takes, within both limits above, and without a
// quoted local part: a quoted part may hold text that a careless receiving
// server reads as extra envelope parameters, and no buyer needs one.
std::string_view emailFault(std::string_view email);

}  // namespace preorder
