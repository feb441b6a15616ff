#pragma once
// The site's side of the demo, on the scratch root: settings that point at the
// stand-ins, the CD in the product table, and the ready file for whoever waits
// on the demo. Each throws (std::runtime_error, std::filesystem::filesystem_error
// or SQLite::Exception) when it cannot write; files are replaced whole.
#include <string>

#include "standins/certificates.hpp"
#include "standins/world.hpp"

namespace demo {

// Rewrites "data/config/config.yaml" under `root`; `publicUrl` has no trailing "/".
void writeSettings(const std::string& root, const std::string& publicUrl, unsigned short smtpPort);

// Adds the CD as product 2 to the root's database, unless it is there already.
void addTheCd(const std::string& root);

// Writes the stand-ins' addresses and the certificate files (their CA, and a
// server certificate for 127.0.0.1 that a proxy in front of the site may use)
// to `path` as one line of JSON.
void writeReadyFile(const std::string& path, const standins::Addresses& addresses,
                    const standins::Certificates& certs);

}  // namespace demo
