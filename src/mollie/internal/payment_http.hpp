#pragma once
// The HTTP side of the two payment calls that needs no network: request paths
// and the reading of an answer. Pure functions, safe from any thread.
#include <string>
#include <string_view>

#include "mollie/internal/payment.hpp"

namespace mollie {

// Where payments are created, relative to the API base address.
inline constexpr std::string_view kCreatePaymentPath = "v2/payments";

// Percent-encodes every byte but ASCII letters, digits, "-", "_" and "~", so the
// result is one path segment that can be neither a dot segment nor start a query.
std::string escapePathSegment(std::string_view segment);

// "v2/payments/" and the id as one escaped segment.
std::string paymentPath(std::string_view id);

// An answer with a status code of 300 or more is the error
// "response failed with status <statusLine>\npayload: <body>"; anything below
// is decoded as a payment resource (decodePayment). `statusLine` is the code
// and reason phrase as received, e.g. "404 Not Found".
PaymentResult readPaymentAnswer(long statusCode, std::string_view statusLine,
                                std::string_view body);

}  // namespace mollie
