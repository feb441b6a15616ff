#pragma once
// The checks mirel-check runs over an application root, each read the way the
// server reads its part but going on past every failure and writing nothing;
// each adds its findings to a report.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "albums/album.hpp"
#include "app/config.hpp"
#include "base/result.hpp"
#include "base/time_format.hpp"
#include "events/event.hpp"
#include "orders/records.hpp"
#include "tools/internal/finding.hpp"

namespace tools {

// What a root holds for the pages to show, read the way the server reads it but
// without writing anything: the album catalogue, the shows of the tour file and
// the product on sale. The checks render the templates with it.
struct RootContent {
  albums::AlbumList albums;          // as the album list shows them; faults are checkAlbums' part
  std::vector<events::Event> shows;  // every show in the tour file, over or not
  std::optional<orders::Product> product;  // the products row with id 2, when the database has it
};

RootContent readRootContent(const std::string& rootDir);

// The products row with id 2 from rootDir's database, opened read-only; nullopt
// when there is no database or no such row; the database's error when the file
// cannot be read as the shop's (no such table among them).
base::Result<std::optional<orders::Product>, std::string> readProductForSale(const std::string& rootDir);

// The settings file and the socket's folder, checked by the server's own rules.
//
// The settings file at rootDir/data/config/config.yaml: a problem when it cannot
// be read or does not parse as the server's settings (start-up would end), then
// the findings of checkSettingsMeaning.
void checkSettings(const std::string& rootDir, Report& report);

// The socket path rootDir/run/mirel.sock, without touching it: a problem when its
// folder is missing or the path is too long for a socket address. Nothing is
// created, bound or removed.
void checkSocketPath(const std::string& rootDir, Report& report);

// The settings read for what they mean to the shop, beyond whether they parse:
// the values that would make a payment, its follow-up or a confirmation mail fail.
//
// Findings for the settings file at `path` with content `text`, which parsed as
// `config`: unknown keys (with the known key nearest in spelling), a key with no
// blank after its colon, and values the payments provider or the mail client
// would refuse.
void checkSettingsMeaning(const std::string& path, std::string_view text, const app::Config& config,
                          Report& report);

// The known key nearest to `key` in spelling, or "" when none is near enough
// to be a slip of the keyboard.
std::string_view nearestSettingsKey(std::string_view key);

// The page template set and the mail template, loaded as the server loads them.
//
// rootDir/templates/*.html with the page functions: a problem when no file
// matches or the set does not parse (start-up would end), and one for every page
// template the handlers render that the set lacks (that page would fail).
void checkPageTemplates(const std::string& rootDir, Report& report);

// rootDir/templates/preorder.email and shipped.email, each alone, without page
// functions: a problem when one is missing or does not parse (every mail of
// its kind would fail).
void checkMailTemplate(const std::string& rootDir, Report& report);

// Every page template and the mail template rendered with the root's own
// content, as the handlers render them, so that a slip that only shows while
// rendering ({{.song.Titel}}) is found before a visitor or a buyer meets it.
//
// A problem, with the template's name and position, for each render that fails.
// Templates that do not load are left to checkPageTemplates and checkMailTemplate.
void checkRenders(const std::string& rootDir, const RootContent& content, Report& report);

// The product on sale as the pre-order page shows it.
//
// A problem when the product's image is an address under /static/ that names
// no file in rootDir/static (the page would show a broken picture), or an
// address nginx does not serve at all. Nothing without a product.
void checkProductImage(const std::string& rootDir, const std::optional<orders::Product>& product,
                       Report& report);

// The album tree read the way the catalogue reads it, but going on past every
// failure so that all of them are reported at once.
//
// rootDir/data/albums: problems for what the catalogue leaves out (an albums
// or album folder that cannot be listed, a lyric entry that cannot be read, a
// missing info.json); warnings for what it passes over or reads differently
// (an entry that is not a folder, info.json slips, a Songs list that does not
// match the lyric files, addresses that can never be found).
void checkAlbums(const std::string& rootDir, Report& report);

// What in an info.json the server passes over without a word: text that is not
// JSON, a top level that is not an object, members it does not know, values of
// the wrong kind. Mirrors albums::applyInfoJson, which stays silent on purpose.
//
// One plain description per slip, in document order; empty for a clean file.
std::vector<std::string> infoJsonWarnings(std::string_view content);

// The tour file read with the server's reader, with what it drops or ignores
// without a word made visible.
//
// The findings for the tour file's `bytes`, decoded as the server decodes them
// and reported against `path`: content left out for each record the reader
// cannot read and each date that does not parse (the show is dropped);
// warnings for a file that is not UTF-8, an unknown flag word (ignored) and a
// record with fewer than five fields (the rest read as empty). Shows that are
// over are normal and not reported.
void checkTourText(const std::string& path, std::string_view bytes, Report& report);

// checkTourText over rootDir/data/solamira_tour.csv; content left out when it
// cannot be read.
void checkTour(const std::string& rootDir, Report& report);

// The database file compared with the tables the server expects, read-only:
// nothing is created, migrated or written, not even a journal.
//
// rootDir/data/db/data.db. Notes for what the server's migration adds at start
// (a missing file, table, column or index); problems for what it cannot mend (a
// missing data/db folder, a file that is not a database, a column of another
// declared type, a missing column the migration takes for present). A warning
// when the product on sale (id 2) is absent: the pre-order page then offers nothing.
void checkDatabase(const std::string& rootDir, Report& report);

// Paid orders whose confirmation mail is overdue, read from the database file
// without writing to it.
//
// The retry loop's first attempts fall within the hour; a mail still unsent after
// it means the mail server refuses or no server is running to send it.
inline constexpr std::chrono::hours kOverdueConfirmation{1};

// A warning naming the count of confirmation mails not sent although their
// payment became paid more than kOverdueConfirmation before `now`. Silent when
// the database cannot be read (the database check reports that).
void checkUnsentMails(const std::string& rootDir, Report& report,
                      base::TimePoint now = base::systemClock().now());

}  // namespace tools
