#pragma once
// The demo: the site on a scratch copy of the example root, with local stand-ins
// for the outside world, so that a person can walk the purchase road in a browser.
//
//   mirel-demo ROOT PUBLIC_URL [READY_FILE]
//
// ROOT is a scratch copy of the example root: its settings file is rewritten and
// the CD (product 2) is added to its database. PUBLIC_URL is the http(s):// address
// under which the browser reaches the site (the reverse proxy); the webhook and
// return addresses point there. READY_FILE, when given, receives the stand-ins'
// addresses as JSON once the site serves.
//
// The stand-ins listen on 127.0.0.1, on ports the system picks:
//   - the payments API over HTTPS, with a certificate authority made at start;
//   - its checkout page over HTTP: "Betalen" marks the payment paid, "Annuleren"
//     cancels it; either calls the webhook the payment names and then sends the
//     browser to the payment's return address, as the provider does;
//     its page /storing makes the next payment creation fail, as when the
//     provider is down;
//   - a mail catcher: SMTP in (no TLS, no login), and a page on the checkout
//     port that shows every caught mail.
// Stops in order on SIGINT or SIGTERM: the socket file is removed, the database
// closed, the stand-ins stopped and the certificates deleted.
#include <string>

namespace demo {

// The whole demo program: checks the arguments (exit code 2 and a usage line
// when they are wrong), runs until SIGINT or SIGTERM, and returns the exit code:
// 0 after an orderly stop, 2 when the site or the stand-ins could not start.
int runDemo(int argc, char** argv);

}  // namespace demo
