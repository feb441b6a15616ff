/*
 * Builds each page by appending, in order, fixed text cut from the template files and escaped
 * values from the records. The constructor cuts up every file once; after that the page methods
 * only read these pieces and the site's identity, and add to the caller's string without clearing
 * it. Each page calls head, header and footer in that order and puts its own pieces between them.
 * A piece's number is its place in the file, whether or not its branch is taken, so adding or
 * removing one action in a template shifts all later numbers. A number past the end throws with
 * the string already partly filled.
 */
#include "tmpl_hand_pages.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/page_functions.hpp"
#include "base/time_format.hpp"
#include "orders/order_number.hpp"
#include "preorder/money.hpp"
#include "tmpl/escape.hpp"

namespace handpages {
namespace {

// The four characters that template trim markers remove. This is narrower than std::isspace: a
// vertical tab or form feed stays in the text.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The literal text of a template file between its actions, in order: piece k
// is the text after action k-1. "{{- " and " -}}" trim as they do in templates.
Pieces piecesOf(const std::string& path) {
  // Binary mode keeps carriage returns and newlines as they are in the file on platforms that
  // would otherwise translate them, so the pieces hold the file's exact bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::vector<std::string> pieces;
  std::string current;
  std::size_t at = 0;
  while (true) {
    // Each round handles one action, so a file with n actions gives n + 1 pieces. Empty ones are
    // kept, as dropping them would shift the numbers: "{{a}}{{b}}" gives three empty pieces. With
    // trimming, "a {{- x -}} b" gives "a" and "b".
    const std::size_t open = text.find("{{", at);
    if (open == std::string::npos) {
      // What follows the last action is the last piece. It is empty when the file ends with an
      // action, since `at` is then the text's length, which append accepts.
      current.append(text, at);
      pieces.push_back(std::move(current));
      return Pieces(path, std::move(pieces));
    }
    current.append(text, at, open - at);
    const bool comment = text.compare(open, 4, "{{/*") == 0 || text.compare(open, 6, "{{- /*") == 0;
    const std::size_t close = text.find("}}", comment ? text.find("*/", open) : open);
    // The space after the dash is part of the marker, so "{{-3}}" is a negative number and trims
    // nothing. Only the text since the previous action is in `current`, so trimming cannot reach
    // back into an earlier piece.
    if (text.compare(open, 4, "{{- ") == 0) {
      while (!current.empty() && isBlank(current.back())) current.pop_back();
    }
    pieces.push_back(std::move(current));
    // A moved-from string is valid but has no guaranteed content, so it must be cleared before the
    // next piece is collected in it.
    current.clear();
    at = close + 2;
    // `close` points at "}}", so the four characters from two before it are the whole right-hand
    // marker. Skipping blanks moves `at` itself, and the next piece then starts at the first
    // character that is not blank.
    if (text.compare(close - 2, 4, " -}}") == 0) {
      while (at < text.size() && isBlank(text[at])) ++at;
    }
  }
}

// The helper to use depends on where the value lands: this one for text and plain attributes,
// urlStart for a whole address, urlPart for a part of one, jsText inside quotes that are already
// written, and jsValue where the quotes are still needed. They all append to `out`.
void html(std::string_view text, std::string& out) { tmpl::escapeHtml(text, out); }

// A URL at the start of a quoted attribute value: filtered, normalised, then
// attribute-escaped where normalising left something to escape.
void urlStart(std::string_view url, std::string& out) {
  // Only the part appended from here on is checked and possibly rewritten; what `out` held before
  // must not be escaped a second time.
  const std::size_t start = out.size();
  tmpl::filterAndNormalizeUrl(url, out);
  if (!tmpl::changedByAttrEscape(std::string_view(out).substr(start), false)) return;
  // The copy is needed because the escaper appends to the same string it would otherwise read
  // from. When nothing needs escaping, the early return above avoids this copy.
  const std::string normalised = out.substr(start);
  out.resize(start);
  html(normalised, out);
}

// A piece of a URL path or query: percent-encoded, which leaves nothing to attribute-escape.
void urlPart(std::string_view text, std::string& out) { tmpl::escapeUrlComponent(text, out); }

// A text inside a JS string literal, and a text as a JS value (a quoted string).
void jsText(std::string_view text, std::string& out) { tmpl::escapeJsString(text, out); }
// Adds the quotes itself, so an empty text still gives a valid value, "".
void jsValue(std::string_view text, std::string& out) {
  out += '"';
  tmpl::escapeJsString(text, out);
  out += '"';
}

void integer(std::int64_t value, std::string& out) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion always
  // fits and its result needs no check. to_chars writes no terminating zero; the returned pointer
  // marks the end.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

// Throws when any of the nine files cannot be read, so an existing object has all its templates.
// Later changes to the files on disk are not seen until a new object is made.
HandPages::HandPages(const std::string& dir, app::SiteIdentity site)
    : site_(std::move(site)),
      layout_(piecesOf(dir + "/layout.html")),
      index_(piecesOf(dir + "/index.html")),
      albums_(piecesOf(dir + "/albums.html")),
      song_(piecesOf(dir + "/song.html")),
      notFound_(piecesOf(dir + "/404.html")),
      preorderIndex_(piecesOf(dir + "/preorder_index.html")),
      preorderInfo_(piecesOf(dir + "/preorder_info.html")),
      pending_(piecesOf(dir + "/preorder_pending.html")),
      thankYou_(piecesOf(dir + "/preorder_thankyou.html")) {}

// Writes layout pieces 2 to 5; the header takes 7 to 19 and the footer 21 to 26. Pieces 0, 1, 6
// and 20 lie around these ranges and are not written.
void HandPages::head(std::string& out) const {
  const Pieces& t = layout_;
  out += t[2];
  if (!site_.url.empty()) {
    out += t[3];
    html(site_.url, out);
    out += t[4];
  }
  out += t[5];
}

// Each of the four menu entries has two variants, and the first is taken when `section` names it.
// A name that matches none, such as the "" of the not-found page, gives the second variant for all
// four.
void HandPages::header(std::string_view section, std::string& out) const {
  const Pieces& t = layout_;
  out += t[7];
  out += section == "home" ? t[8] : t[9];
  out += t[10];
  out += section == "albums" ? t[11] : t[12];
  out += t[13];
  out += section == "tour" ? t[14] : t[15];
  out += t[16];
  out += section == "preorder" ? t[17] : t[18];
  out += t[19];
}

// The year is taken at each call, not at construction, so a long-lived object follows the change
// of year, and output made on either side of it differs.
void HandPages::footer(std::string& out) const {
  const Pieces& t = layout_;
  out += t[21];
  // The page reads the clock for its year as the engine's currentYear does.
  out += base::localYear(base::systemClock().now());
  out += t[22];
  if (!site_.contactEmail.empty()) {
    out += t[23];
    // The address is percent-encoded here, where it is part of a link, and only HTML-escaped
    // below, where it is read as text.
    urlPart(site_.contactEmail, out);
    out += t[24];
    html(site_.contactEmail, out);
    out += t[25];
  }
  out += t[26];
}

// The caller goes on at `first` + 3 whether or not anything was written: the index page passes 2
// and continues with piece 5. The first address is escaped as ordinary attribute text, the second
// is also filtered as a URL.
void HandPages::siteLinks(const Pieces& t, std::size_t first, std::string& out) const {
  if (site_.url.empty()) return;
  out += t[first];
  html(site_.url, out);
  out += t[first + 1];
  urlStart(site_.url, out);
  out += t[first + 2];
}

void HandPages::index(const events::EventGroups& groups, std::string& out) const {
  const Pieces& t = index_;
  head(out);
  out += t[1];
  siteLinks(t, 2, out);
  out += t[5];
  header("home", out);
  out += t[6];
  for (const auto& group : groups) {
    out += t[7];
    // The month heading comes from the first event, so a group must hold at least one. The other
    // events are not compared with it.
    group.front().Date.appendDutchMonth(out);
    out += t[8];
    for (const events::Event& e : group) {
      const events::EventFlags& f = e.Flags;
      out += t[9];
      if (f.Soldout) out += t[10];
      out += t[11];
      e.Date.appendIsoDate(out);
      out += t[12];
      e.Date.appendDutchDate(out);
      out += t[13];
      html(e.City, out);
      out += t[14];
      html(e.Venue, out);
      out += t[15];
      // Two pieces in a row stand on either side of an action that prints nothing here. They stay
      // separate because the numbering counts every action.
      out += t[16];
      if (f.Premiere) out += t[17];
      out += t[18];
      if (f.Tryout) out += t[19];
      out += t[20];
      if (f.Preview) out += t[21];
      out += t[22];
      if (f.XL) out += t[23];
      out += t[24];
      if (f.Solo) out += t[25];
      out += t[26];
      if (f.Duo) out += t[27];
      out += t[28];
      out += t[29];
      // Sold out wins over a ticket link, and an event with neither gets nothing between pieces 29
      // and 33.
      if (f.Soldout) {
        out += t[30];
      } else if (!e.Link.empty()) {
        out += t[31];
        urlStart(e.Link, out);
        out += t[32];
      }
      out += t[33];
      urlPart(e.Slug, out);
      out += t[34];
      // One JS string is put together from two values, so the quotes are written by hand; two
      // calls of jsValue would give two strings. A tour "Live" in the city "Utrecht" gives "Live
      // in Utrecht".
      out += '"';
      jsText(site_.tour, out);
      out += " in ";
      jsText(e.City, out);
      out += '"';
      out += t[35];
      e.Date.appendIsoDate(out);
      out += t[36];
      jsValue(e.Venue, out);
      out += t[37];
      jsValue(e.City, out);
      out += t[38];
      jsValue(site_.artist, out);
      out += t[39];
      if (!site_.url.empty()) {
        out += t[40];
        jsText(site_.url, out);
        out += t[41];
      }
      out += t[42];
      // This test does not look at Soldout: a sold-out event with a link still has that link in
      // its script data, although the visible list shows no link for it.
      if (!e.Link.empty()) {
        out += t[43];
        jsValue(e.Link, out);
        out += t[44];
      }
      out += t[45];
      out += f.Soldout ? t[46] : t[47];
      out += t[48];
    }
    out += t[49];
  }
  if (groups.empty()) out += t[50];
  out += t[51];
  footer(out);
  out += t[52];
}

void HandPages::albums(const albums::AlbumList& list, std::string& out) const {
  const Pieces& t = albums_;
  head(out);
  out += t[1];
  siteLinks(t, 2, out);
  out += t[5];
  header("albums", out);
  out += t[6];
  for (const auto& albumPtr : list) {
    // Each entry is dereferenced without a check, so the list must not hold null pointers.
    const albums::Album& a = *albumPtr;
    out += t[7];
    out += t[8];
    html(a.Path, out);
    out += t[9];
    jsValue(a.Name, out);
    out += t[10];
    jsValue(site_.artist, out);
    out += t[11];
    if (!a.Release.empty()) {
      out += t[12];
      jsValue(a.Release, out);
      out += t[13];
    }
    out += t[14];
    if (!site_.url.empty()) {
      // jsText adds no quotes, so the site's address, piece 16 and the album's path run on as one
      // string.
      out += t[15];
      jsText(site_.url, out);
      out += t[16];
      jsText(a.Path, out);
      out += t[17];
    }
    out += t[18];
    integer(static_cast<std::int64_t>(a.Songs.size()), out);
    out += t[19];
    for (std::size_t i = 0; i < a.Songs.size(); ++i) {
      const albums::Song& s = a.Songs[i];
      out += t[20];
      // Written before each song except the first, as a list separator must be: three songs get it
      // twice, a single song never.
      if (i != 0) out += t[21];
      out += t[22];
      jsValue(s.NR, out);
      out += t[23];
      jsValue(s.Title, out);
      out += t[24];
      if (!site_.url.empty()) {
        out += t[25];
        jsText(site_.url, out);
        out += t[26];
        jsText(a.Path, out);
        out += t[27];
        jsText(s.Path, out);
        out += t[28];
      }
      out += t[29];
    }
    out += t[30];
    html(a.Name, out);
    out += t[31];
    html(a.Name, out);
    out += t[32];
    if (!a.Release.empty()) {
      out += t[33];
      html(a.Release, out);
      out += t[34];
    }
    out += t[35];
    // This list is separate from the script data above, which loops over the same songs. Without
    // songs there the loop writes nothing, while here piece 43 takes the place of the whole list.
    if (!a.Songs.empty()) {
      out += t[36];
      for (const albums::Song& s : a.Songs) {
        out += t[37];
        urlPart(a.Path, out);
        out += t[38];
        urlPart(s.Path, out);
        out += t[39];
        html(s.NR, out);
        out += t[40];
        html(s.Title, out);
        out += t[41];
      }
      out += t[42];
    } else {
      out += t[43];
    }
    out += t[44];
    if (!a.Links.empty()) {
      out += t[45];
      html(a.Name, out);
      out += t[46];
      for (const auto& [label, address] : a.Links) {
        out += t[47];
        // The address comes from the record as a whole, so it goes through the URL filter; urlPart
        // would encode its separators too.
        urlStart(address, out);
        out += t[48];
        html(label, out);
        out += t[49];
      }
      out += t[50];
    }
    out += t[51];
  }
  if (list.empty()) out += t[52];
  out += t[53];
  footer(out);
  out += t[54];
}

void HandPages::song(const albums::Album& album, const albums::Song& song, std::string_view albumTitle,
                     std::string& out) const {
  const Pieces& t = song_;
  // An album without a name takes the caller's title, and a song without a title takes its number,
  // so a song with NR "7" and no title is headed "7". Both are views into the arguments, not
  // copies, and are used for the rest of the page in place of the fields.
  const std::string_view albumName = album.Name.empty() ? albumTitle : std::string_view(album.Name);
  const std::string_view title = song.Title.empty() ? std::string_view(song.NR) : std::string_view(song.Title);
  head(out);
  // Output starts at piece 10; the pieces before it are passed over, as piece 0 is in every page
  // file.
  out += t[10];
  html(title, out);
  out += t[11];
  html(albumName, out);
  out += t[12];
  html(title, out);
  out += t[13];
  html(albumName, out);
  out += t[14];
  html(title, out);
  out += t[15];
  html(title, out);
  out += t[16];
  html(albumName, out);
  out += t[17];
  out += t[18];
  if (!site_.url.empty()) {
    // urlquery's text in an attribute that holds no address.
    thread_local std::string query;
    out += t[19];
    out += t[20];
    html(site_.url, out);
    out += t[21];
    // The buffer is kept per thread to reuse its memory, so it still holds the text of the
    // previous use and must be emptied before each new one. The query-escaped text is then
    // HTML-escaped as well, because it ends up in an attribute.
    query.clear();
    tmpl::escapeQuery(album.Path, query);
    html(query, out);
    out += t[22];
    query.clear();
    tmpl::escapeQuery(song.Path, query);
    html(query, out);
    out += t[23];
    urlStart(site_.url, out);
    out += t[24];
    // Only the start of an address decides its scheme, so the site's address is filtered above and
    // the paths after it are just percent-encoded.
    urlPart(album.Path, out);
    out += t[25];
    urlPart(song.Path, out);
    out += t[26];
  }
  out += t[27];
  jsValue(title, out);
  out += t[28];
  jsValue(site_.artist, out);
  out += t[29];
  jsValue(albumName, out);
  out += t[30];
  if (!song.NR.empty()) {
    out += t[31];
    jsValue(song.NR, out);
    out += t[32];
  }
  out += t[33];
  if (!site_.url.empty()) {
    out += t[34];
    jsText(site_.url, out);
    out += t[35];
    jsText(album.Path, out);
    out += t[36];
    jsText(song.Path, out);
    out += t[37];
  }
  out += t[38];
  header("albums", out);
  out += t[39];
  if (!song.NR.empty()) {
    out += t[40];
    html(song.NR, out);
    out += t[41];
  }
  out += t[42];
  html(albumName, out);
  out += t[43];
  html(title, out);
  out += t[44];
  urlPart(album.Path, out);
  out += t[45];
  html(albumName, out);
  out += t[46];
  if (!album.Release.empty()) {
    out += t[47];
    html(album.Release, out);
    out += t[48];
  }
  out += t[49];
  for (const std::string& stanza : song.Lyrics) {
    out += t[50];
    // An empty stanza still writes its surrounding pieces 50 and 53, just without a text between
    // them.
    if (!stanza.empty()) {
      out += t[51];
      html(stanza, out);
      out += t[52];
    }
    out += t[53];
  }
  // Depends on the number of stanzas, not their content: a song with a single empty stanza does
  // not get this piece.
  if (song.Lyrics.empty()) out += t[54];
  out += t[55];
  out += t[56];
  out += t[57];
  html(albumName, out);
  out += t[58];
  html(albumName, out);
  out += t[59];
  for (const albums::Song& s : album.Songs) {
    out += t[60];
    urlPart(album.Path, out);
    out += t[61];
    urlPart(s.Path, out);
    out += t[62];
    // The song being shown is recognised by its path, not by its position or identity, so songs
    // that share a path within the album would all be marked.
    out += s.Path == song.Path ? t[63] : t[64];
    out += t[65];
    html(s.NR, out);
    out += t[66];
    html(s.Title, out);
    out += t[67];
  }
  out += t[68];
  footer(out);
  out += t[69];
}

void HandPages::notFound(std::string& out) const {
  const Pieces& t = notFound_;
  head(out);
  out += t[1];
  header("", out);
  out += t[2];
  footer(out);
  out += t[3];
}

// `soldOut` and `copiesLeft` hold for the page as a whole: every product listed gets the same
// stock text.
void HandPages::preorderIndex(const std::vector<orders::Product>& products, bool soldOut, std::int64_t copiesLeft,
                              std::string& out) const {
  const Pieces& t = preorderIndex_;
  head(out);
  out += t[1];
  header("preorder", out);
  out += t[2];
  for (const orders::Product& p : products) {
    out += t[3];
    // Without an image the product's name fills two places in the replacement; with one it is used
    // once, beside the address.
    if (!p.Image.empty()) {
      out += t[4];
      urlStart(p.Image, out);
      out += t[5];
      html(p.Name, out);
      out += t[6];
    } else {
      out += t[7];
      html(p.Name, out);
      out += t[8];
      html(p.Name, out);
      out += t[9];
    }
    out += t[10];
    html(p.Name, out);
    out += t[11];
    if (!p.Description.empty()) {
      out += t[12];
      html(p.Description, out);
      out += t[13];
    }
    out += t[14];
    preorder::appendDutchMoney(p.Price, out);
    out += t[15];
    if (soldOut) {
      out += t[16];
    } else {
      out += t[17];
      // The exact number is shown only from 1 to 25. So 1 writes "1" with piece 21, 12 writes "12"
      // with piece 22, and 26 writes only pieces 18 and 24. Zero or a negative count, when not
      // sold out, skips all of this.
      if (copiesLeft > 0) {
        out += t[18];
        if (copiesLeft <= 25) {
          out += t[19];
          integer(copiesLeft, out);
          out += t[20];
          out += copiesLeft == 1 ? t[21] : t[22];
          out += t[23];
        }
        out += t[24];
      }
      out += t[25];
    }
    out += t[26];
  }
  if (products.empty()) out += t[27];
  out += t[28];
  footer(out);
  out += t[29];
}

void HandPages::preorderInfo(const OrderInfo& info, std::string& out) const {
  const Pieces& t = preorderInfo_;
  head(out);
  out += t[1];
  header("preorder", out);
  out += t[2];
  if (!info.error.empty()) {
    out += t[3];
    html(info.error, out);
    out += t[4];
  }
  out += t[5];
  // Sold out comes first, then a fault in the count, then the normal summary. `product` is read
  // only in the last case, so it may be null in the other two but must be set here. The amounts
  // are printed as given and not checked against each other. The same tests, in the same order,
  // choose the lower part of the page, so the two chains must be changed together.
  if (info.soldOut) {
    out += t[6];
    html(info.faults.count, out);
    out += t[7];
  } else if (!info.faults.count.empty()) {
    out += t[8];
    out += t[9];
    integer(info.orderCount, out);
    out += t[10];
    html(info.faults.count, out);
    out += t[11];
    out += t[12];
  } else {
    out += t[13];
    integer(info.orderCount, out);
    out += t[14];
    html(info.product->Name, out);
    out += t[15];
    preorder::appendDutchMoney(info.product->Price, out);
    out += t[16];
    preorder::appendDutchMoney(info.subtotal, out);
    out += t[17];
    preorder::appendDutchMoney(info.shipping, out);
    out += t[18];
    preorder::appendDutchMoney(info.total, out);
    out += t[19];
  }
  out += t[20];
  if (info.soldOut) {
    out += t[21];
  } else if (!info.faults.count.empty()) {
    out += t[22];
  } else {
    out += t[23];
    out += t[24];
    out += t[25];
    integer(info.orderCount, out);
    out += t[26];
    html(info.token, out);
    out += t[27];
    // A field at fault is marked in its input and explained after it.
    const auto marked = [&](std::string_view fault, std::size_t at) {
      // Uses six pieces from `at` on. For the name, with `at` 28, a field without a fault writes
      // 28, 30 and 33; one with a fault writes 28 to 31, the message, then 32 and 33.
      out += t[at];
      if (!fault.empty()) out += t[at + 1];
      out += t[at + 2];
      if (!fault.empty()) {
        out += t[at + 3];
        html(fault, out);
        out += t[at + 4];
      }
      out += t[at + 5];
    };
    html(info.buyer.name, out);
    marked(info.faults.name, 28);
    html(info.buyer.email, out);
    // The email field has one more conditional mark than the others and takes eight pieces, 34 to
    // 41, so it cannot go through `marked`.
    out += t[34];
    if (!info.faults.email.empty()) out += t[35];
    out += t[36];
    if (!info.faults.email.empty()) out += t[37];
    out += t[38];
    if (!info.faults.email.empty()) {
      out += t[39];
      html(info.faults.email, out);
      out += t[40];
    }
    out += t[41];
    html(info.buyer.address, out);
    marked(info.faults.address, 42);
    html(info.buyer.postcode, out);
    marked(info.faults.postcode, 48);
    html(info.buyer.city, out);
    // The last field takes pieces 54 to 59, which is why the common end below goes on at 60.
    marked(info.faults.city, 54);
  }
  out += t[60];
  footer(out);
  out += t[61];
}

void HandPages::pending(const orders::MolliePayment& payment, std::string_view orderId, const orders::PreOrder& order,
                        std::string& out) const {
  const Pieces& t = pending_;
  const std::string_view status = payment.Status;
  const std::string number = orders::orderNumberText(order);
  head(out);
  out += t[4];
  header("preorder", out);
  out += t[5];
  // The status is tested four times, each time with its own grouping. "expired" shares piece 8
  // with "canceled" and "failed" but has its own pieces 14 and 24; "open" falls under the general
  // piece 9 here and is named only further down. A new status needs a look at all four places.
  if (status == "paid") out += t[6];
  else if (status == "pending") out += t[7];
  else if (status == "expired" || status == "canceled" || status == "failed") out += t[8];
  else out += t[9];
  out += t[10];
  if (status == "open") out += t[11];
  else if (status == "pending") out += t[12];
  else if (status == "canceled") out += t[13];
  else if (status == "expired") out += t[14];
  else if (status == "failed") out += t[15];
  else if (status == "paid") out += t[16];
  else {
    // A status not listed above is shown literally, escaped like any other text, so an unexpected
    // value still gives a complete page.
    out += t[17];
    html(status, out);
    out += t[18];
  }
  out += t[19];
  preorder::appendDutchMoney(payment.Amount, out);
  out += t[20];
  if (status == "open") out += t[21];
  else if (status == "pending") out += t[22];
  else if (status == "canceled") out += t[23];
  else if (status == "expired") out += t[24];
  else if (status == "failed") out += t[25];
  else if (status == "paid") out += t[26];
  else out += t[27];
  out += t[28];
  if (status == "paid") {
    out += t[29];
    urlPart(orderId, out);
    out += t[30];
  } else if (status == "pending") {
    out += t[31];
    urlPart(orderId, out);
    out += t[32];
  } else {
    // Every status but "paid" and "pending" comes here, unknown ones included. The order's id is
    // used in two links, and only "open" gets piece 35 between them.
    out += t[33];
    urlPart(orderId, out);
    out += t[34];
    out += status == "open" ? t[35] : t[36];
    out += t[37];
    urlPart(orderId, out);
    out += t[38];
  }
  out += t[39];
  // An order without a number is identified by its id instead.
  if (!number.empty()) {
    out += t[40];
    html(number, out);
    out += t[41];
  } else {
    out += t[42];
    html(orderId, out);
    out += t[43];
  }
  out += t[44];
  footer(out);
  out += t[45];
}

void HandPages::thankYou(const orders::PreOrder& order, const orders::MolliePayment& paid, std::string& out) const {
  const Pieces& t = thankYou_;
  const std::string number = orders::orderNumberText(order);
  // Each entry of Items counts as one copy. The cast keeps the division below signed; dividing by
  // the unsigned size would turn a negative subtotal into a huge number.
  const auto copies = static_cast<std::int64_t>(order.Items.size());
  // The receipt is worked out backwards from the amount paid, so subtotal and shipping always add
  // up to the total shown.
  const std::int64_t subtotal = paid.Amount - preorder::kShippingCents;
  head(out);
  out += t[2];
  header("preorder", out);
  out += t[3];
  out += t[4];
  html(order.Email, out);
  out += t[5];
  html(number, out);
  out += t[6];
  integer(copies, out);
  out += t[7];
  // The price per copy is an average in whole cents with the remainder dropped: 1000 over 3 copies
  // gives 333. An order without items shows 0 instead of dividing by zero.
  preorder::appendDutchMoney(copies > 0 ? subtotal / copies : 0, out);
  out += t[8];
  preorder::appendDutchMoney(subtotal, out);
  out += t[9];
  preorder::appendDutchMoney(preorder::kShippingCents, out);
  out += t[10];
  preorder::appendDutchMoney(paid.Amount, out);
  out += t[11];
  html(order.Name, out);
  out += t[12];
  html(order.Address, out);
  out += t[13];
  html(order.Postcode, out);
  out += t[14];
  html(order.City, out);
  out += t[15];
  if (!site_.contactEmail.empty()) {
    out += t[16];
    urlPart(site_.contactEmail, out);
    out += t[17];
    html(site_.contactEmail, out);
    out += t[18];
  } else {
    out += t[19];
  }
  out += t[20];
  html(number, out);
  out += t[21];
  // Piece 22 is passed over, so the numbering jumps here.
  out += t[23];
  footer(out);
  out += t[24];
}

}  // namespace handpages
