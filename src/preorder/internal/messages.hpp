#pragma once
// The shop's refusals, shown to the buyer on the summary page beside the field
// at fault.
namespace preorder {

inline constexpr char kAllFieldsRequired[] = "Alle velden zijn verplicht";

inline constexpr char kNameMissing[] = "Vul je naam in.";
inline constexpr char kEmailMissing[] = "Vul je e-mailadres in.";
inline constexpr char kAddressMissing[] = "Vul je straat en huisnummer in.";
inline constexpr char kPostcodeMissing[] = "Vul je postcode in.";
inline constexpr char kCityMissing[] = "Vul je woonplaats in.";

inline constexpr char kEmailUnusable[] = "Dit e-mailadres kunnen we niet gebruiken.";
inline constexpr char kEmailMalformed[] =
    "Schrijf je e-mailadres als naam@voorbeeld.nl, zonder spaties of andere tekst erbij.";
// The 254 and 64 repeat kMaxEmailBytes and kMaxLocalPartBytes by hand, so all must change
// together.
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

}  // namespace preorder
