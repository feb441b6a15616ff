#pragma once
// The functions that page templates may call beyond the built-in ones.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/time_format.hpp"
#include "tmpl/funcs.hpp"

namespace app {

// Who and where the site is, from the settings: for absolute links, link
// previews, structured data and the calendar feed.
struct SiteIdentity {
  std::string url;     // "https://www.mireldassveld.nl", never ending in "/"; "" when not set
  std::string artist;  // "Mirel Dassveld"
  std::string tour;    // "Sola Mira!"
  std::string contactEmail;  // how buyers reach the seller; "" when not set

  // The host part of `url` ("www.mireldassveld.nl"), or "localhost" without one.
  std::string host() const;
};

// The page set's functions, all writing straight into the page:
//   formatMoney cents        "€15.00"
//   euro cents               "€ 15,00" (appendDutchMoney)
//   dutchDate date           "4 okt. 2035"
//   dutchMonth date          "juli 2036"
//   isoDate date             "2035-10-04", for datetime attributes and structured data
//   currentYear              the four-digit local year of `clock`, for the footer of
//                            every page, whatever its data
//   siteURL, artistName, tourTitle, contactEmail   the fields of `site`, as
//                            constants (bound when the templates load); a
//                            template tests one that may be empty with {{with}}
tmpl::FuncMap pageFunctions(const base::Clock& clock = base::systemClock(), const SiteIdentity& site = {});

}  // namespace app
