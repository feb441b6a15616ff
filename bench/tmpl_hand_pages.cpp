#include "tmpl_hand_pages.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/page_functions.hpp"
#include "base/time_format.hpp"
#include "preorder/money.hpp"
#include "tmpl/escape.hpp"

namespace handpages {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The literal text of a template file between its actions, in order: piece k
// is the text after action k-1. "{{- " and " -}}" trim as they do in templates.
Pieces piecesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  std::vector<std::string> pieces;
  std::string current;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find("{{", at);
    if (open == std::string::npos) {
      current.append(text, at);
      pieces.push_back(std::move(current));
      return Pieces(path, std::move(pieces));
    }
    current.append(text, at, open - at);
    const bool comment = text.compare(open, 4, "{{/*") == 0 || text.compare(open, 6, "{{- /*") == 0;
    const std::size_t close = text.find("}}", comment ? text.find("*/", open) : open);
    if (text.compare(open, 4, "{{- ") == 0) {
      while (!current.empty() && isBlank(current.back())) current.pop_back();
    }
    pieces.push_back(std::move(current));
    current.clear();
    at = close + 2;
    if (text.compare(close - 2, 4, " -}}") == 0) {
      while (at < text.size() && isBlank(text[at])) ++at;
    }
  }
}

void html(std::string_view text, std::string& out) { tmpl::escapeHtml(text, out); }

// A URL at the start of a quoted attribute value: filtered, normalised, then
// attribute-escaped where normalising left something to escape.
void urlStart(std::string_view url, std::string& out) {
  const std::size_t start = out.size();
  tmpl::filterAndNormalizeUrl(url, out);
  if (!tmpl::changedByAttrEscape(std::string_view(out).substr(start), false)) return;
  const std::string normalised = out.substr(start);
  out.resize(start);
  html(normalised, out);
}

// A piece of a URL path or query: percent-encoded, which leaves nothing to attribute-escape.
void urlPart(std::string_view text, std::string& out) { tmpl::escapeUrlComponent(text, out); }

void integer(std::int64_t value, std::string& out) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

HandPages::HandPages(const std::string& dir)
    : layout_(piecesOf(dir + "/layout.html")),
      index_(piecesOf(dir + "/index.html")),
      albums_(piecesOf(dir + "/albums.html")),
      song_(piecesOf(dir + "/song.html")),
      notFound_(piecesOf(dir + "/404.html")),
      preorderIndex_(piecesOf(dir + "/preorder_index.html")),
      preorderInfo_(piecesOf(dir + "/preorder_info.html")),
      pending_(piecesOf(dir + "/preorder_pending.html")),
      thankYou_(piecesOf(dir + "/preorder_thankyou.html")) {}

void HandPages::head(std::string& out) const { out += layout_[2]; }

void HandPages::header(std::string_view section, std::string& out) const {
  const Pieces& t = layout_;
  out += t[4];
  out += section == "home" ? t[5] : t[6];
  out += t[7];
  out += section == "albums" ? t[8] : t[9];
  out += t[10];
  out += section == "tour" ? t[11] : t[12];
  out += t[13];
  out += section == "preorder" ? t[14] : t[15];
  out += t[16];
}

void HandPages::footer(std::string& out) const {
  const Pieces& t = layout_;
  out += t[18];
  // The page reads the clock for its year as the engine's currentYear does.
  out += base::localYear(base::systemClock().now());
  out += t[19];
}

void HandPages::index(const events::EventGroups& groups, std::string& out) const {
  const Pieces& t = index_;
  head(out);
  out += t[1];
  header("home", out);
  out += t[2];
  for (const auto& group : groups) {
    out += t[3];
    group.front().Date.appendTitle(out);
    out += t[4];
    for (const events::Event& e : group) {
      const events::EventFlags& f = e.Flags;
      out += t[5];
      if (f.Soldout) out += t[6];
      out += t[7];
      e.Date.appendFormat(out);
      out += t[8];
      html(e.City, out);
      out += t[9];
      html(e.Venue, out);
      out += t[10];
      out += t[11];
      if (f.Premiere) out += t[12];
      out += t[13];
      if (f.Tryout) out += t[14];
      out += t[15];
      if (f.Preview) out += t[16];
      out += t[17];
      if (f.XL) out += t[18];
      out += t[19];
      if (f.Solo) out += t[20];
      out += t[21];
      if (f.Duo) out += t[22];
      out += t[23];
      out += t[24];
      if (f.Soldout) {
        out += t[25];
      } else if (!e.Link.empty()) {
        out += t[26];
        urlStart(e.Link, out);
        out += t[27];
      }
      out += t[28];
    }
    out += t[29];
  }
  if (groups.empty()) out += t[30];
  out += t[31];
  footer(out);
  out += t[32];
}

void HandPages::albums(const albums::AlbumList& list, std::string& out) const {
  const Pieces& t = albums_;
  head(out);
  out += t[1];
  header("albums", out);
  out += t[2];
  for (const auto& albumPtr : list) {
    const albums::Album& a = *albumPtr;
    out += t[3];
    out += t[4];
    html(a.Path, out);
    out += t[5];
    html(a.Name, out);
    out += t[6];
    html(a.Name, out);
    out += t[7];
    if (!a.Release.empty()) {
      out += t[8];
      html(a.Release, out);
      out += t[9];
    }
    out += t[10];
    if (!a.Songs.empty()) {
      out += t[11];
      for (const albums::Song& s : a.Songs) {
        out += t[12];
        urlPart(a.Path, out);
        out += t[13];
        urlPart(s.Path, out);
        out += t[14];
        html(s.NR, out);
        out += t[15];
        html(s.Title, out);
        out += t[16];
      }
      out += t[17];
    } else {
      out += t[18];
    }
    out += t[19];
    if (!a.Links.empty()) {
      out += t[20];
      html(a.Name, out);
      out += t[21];
      for (const auto& [label, address] : a.Links) {
        out += t[22];
        urlStart(address, out);
        out += t[23];
        html(label, out);
        out += t[24];
      }
      out += t[25];
    }
    out += t[26];
  }
  if (list.empty()) out += t[27];
  out += t[28];
  footer(out);
  out += t[29];
}

void HandPages::song(const albums::Album& album, const albums::Song& song, std::string_view albumTitle,
                     std::string& out) const {
  const Pieces& t = song_;
  const std::string_view albumName = album.Name.empty() ? albumTitle : std::string_view(album.Name);
  head(out);
  out += t[5];
  html(song.Title, out);
  out += t[6];
  html(albumName, out);
  out += t[7];
  html(song.Title, out);
  out += t[8];
  html(albumName, out);
  out += t[9];
  header("albums", out);
  out += t[10];
  if (!song.NR.empty()) {
    out += t[11];
    html(song.NR, out);
    out += t[12];
  }
  out += t[13];
  html(albumName, out);
  out += t[14];
  html(song.Title, out);
  out += t[15];
  urlPart(album.Path, out);
  out += t[16];
  html(albumName, out);
  out += t[17];
  if (!album.Release.empty()) {
    out += t[18];
    html(album.Release, out);
    out += t[19];
  }
  out += t[20];
  for (const std::string& stanza : song.Lyrics) {
    out += t[21];
    if (!stanza.empty()) {
      out += t[22];
      html(stanza, out);
      out += t[23];
    }
    out += t[24];
  }
  if (song.Lyrics.empty()) out += t[25];
  out += t[26];
  out += t[27];
  out += t[28];
  html(albumName, out);
  out += t[29];
  html(albumName, out);
  out += t[30];
  for (const albums::Song& s : album.Songs) {
    out += t[31];
    urlPart(album.Path, out);
    out += t[32];
    urlPart(s.Path, out);
    out += t[33];
    out += s.Path == song.Path ? t[34] : t[35];
    out += t[36];
    html(s.NR, out);
    out += t[37];
    html(s.Title, out);
    out += t[38];
  }
  out += t[39];
  footer(out);
  out += t[40];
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

void HandPages::preorderIndex(const std::vector<orders::Product>& products, std::string& out) const {
  const Pieces& t = preorderIndex_;
  head(out);
  out += t[1];
  header("preorder", out);
  out += t[2];
  for (const orders::Product& p : products) {
    out += t[3];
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
    preorder::appendMoney(p.Price, out);
    out += t[15];
  }
  if (products.empty()) out += t[16];
  out += t[17];
  footer(out);
  out += t[18];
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
  if (!info.faults.count.empty()) {
    out += t[6];
    integer(info.orderCount, out);
    out += t[7];
    html(info.faults.count, out);
    out += t[8];
  } else {
    out += t[9];
    integer(info.orderCount, out);
    out += t[10];
    html(info.product->Name, out);
    out += t[11];
    preorder::appendMoney(info.product->Price, out);
    out += t[12];
    preorder::appendMoney(info.subtotal, out);
    out += t[13];
    preorder::appendMoney(info.shipping, out);
    out += t[14];
    preorder::appendMoney(info.total, out);
    out += t[15];
  }
  out += t[16];
  if (!info.faults.count.empty()) {
    out += t[17];
  } else {
    out += t[18];
    out += t[19];
    out += t[20];
    integer(info.orderCount, out);
    out += t[21];
    html(info.token, out);
    out += t[22];
    html(info.buyer.name, out);
    out += t[23];
    // A field at fault is marked in its input and explained after it.
    const auto marked = [&](std::string_view fault, std::size_t at) {
      if (!fault.empty()) out += t[at + 1];
      out += t[at + 2];
      if (!fault.empty()) {
        out += t[at + 3];
        html(fault, out);
        out += t[at + 4];
      }
      out += t[at + 5];
    };
    marked(info.faults.name, 23);
    html(info.buyer.email, out);
    out += t[29];
    if (!info.faults.email.empty()) out += t[30];
    out += t[31];
    if (!info.faults.email.empty()) out += t[32];
    out += t[33];
    if (!info.faults.email.empty()) {
      out += t[34];
      html(info.faults.email, out);
      out += t[35];
    }
    out += t[36];
    html(info.buyer.address, out);
    out += t[37];
    marked(info.faults.address, 37);
    html(info.buyer.postcode, out);
    out += t[43];
    marked(info.faults.postcode, 43);
    html(info.buyer.city, out);
    out += t[49];
    marked(info.faults.city, 49);
  }
  out += t[55];
  footer(out);
  out += t[56];
}

void HandPages::pending(const orders::MolliePayment& payment, std::string_view orderId, std::string& out) const {
  const Pieces& t = pending_;
  const std::string_view status = payment.Status;
  head(out);
  out += t[2];
  header("preorder", out);
  out += t[3];
  if (status == "open") out += t[4];
  else if (status == "pending") out += t[5];
  else if (status == "canceled") out += t[6];
  else if (status == "expired") out += t[7];
  else if (status == "failed") out += t[8];
  else {
    out += t[9];
    html(status, out);
    out += t[10];
  }
  out += t[11];
  preorder::appendMoney(payment.Amount, out);
  out += t[12];
  if (status == "open" || status == "pending") out += t[13];
  else if (status == "canceled" || status == "expired" || status == "failed") out += t[14];
  else out += t[15];
  out += t[16];
  urlPart(orderId, out);
  out += t[17];
  urlPart(orderId, out);
  out += t[18];
  html(orderId, out);
  out += t[19];
  footer(out);
  out += t[20];
}

void HandPages::thankYou(std::string& out) const {
  const Pieces& t = thankYou_;
  head(out);
  out += t[1];
  header("preorder", out);
  out += t[2];
  footer(out);
  out += t[3];
}

}  // namespace handpages
