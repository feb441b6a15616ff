#pragma once
// Hand-written renderers of the site's page templates: plain C++ that appends
// the same bytes the engine writes for the same records, the limit the engine
// is measured against. The static text comes from the template files, cut at
// every action (trim markers and comments applied), so only the logic is
// written here; a template whose structure changes needs its renderer changed
// too, which the benchmark's equality check reports.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "albums/album.hpp"
#include "app/page_functions.hpp"
#include "events/tour.hpp"
#include "orders/records.hpp"

namespace handpages {

// The data of the order summary page.
struct OrderInfo {
  std::int64_t orderCount = 0;
  const orders::Product* product = nullptr;
  std::int64_t subtotal = 0;
  std::int64_t shipping = 0;
  std::int64_t total = 0;
  std::string error;
  std::string token;
  bool soldOut = false;
  struct Buyer {
    std::string name, email, address, postcode, city;
  } buyer;
  // The message for each field at fault; empty for a field that is fine.
  struct Faults {
    std::string count, name, email, address, postcode, city;
  } faults;
};

// The pieces of one template file; asking for one it does not have is an error
// that names the file, as the sign of a template changed under its renderer.
class Pieces {
 public:
  Pieces(std::string path, std::vector<std::string> texts) : path_(std::move(path)), texts_(std::move(texts)) {}
  const std::string& operator[](std::size_t i) const {
    if (i >= texts_.size()) throw std::out_of_range(path_ + " has fewer pieces than its renderer expects");
    return texts_[i];
  }

 private:
  std::string path_;
  std::vector<std::string> texts_;
};

class HandPages {
 public:
  // Reads the templates from `templatesDir` (the site's templates folder); the
  // pages name the site as the page functions of `site` do.
  HandPages(const std::string& templatesDir, app::SiteIdentity site);

  void index(const events::EventGroups& groups, std::string& out) const;
  void albums(const albums::AlbumList& list, std::string& out) const;
  void song(const albums::Album& album, const albums::Song& song, std::string_view albumTitle,
            std::string& out) const;
  void notFound(std::string& out) const;
  // The shop's page with `copiesLeft` < 0 for a product without a limit.
  void preorderIndex(const std::vector<orders::Product>& products, bool soldOut, std::int64_t copiesLeft,
                     std::string& out) const;
  void preorderInfo(const OrderInfo& info, std::string& out) const;
  void pending(const orders::MolliePayment& payment, std::string_view orderId, const orders::PreOrder& order,
               std::string& out) const;
  // The thank-you page with the receipt of `order`, paid by `paid`.
  void thankYou(const orders::PreOrder& order, const orders::MolliePayment& paid, std::string& out) const;

 private:
  void head(std::string& out) const;
  void header(std::string_view section, std::string& out) const;
  void footer(std::string& out) const;
  // The link preview's and the canonical address, pieces `first` to `first` + 2
  // around the site's address, when it has one.
  void siteLinks(const Pieces& t, std::size_t first, std::string& out) const;

  app::SiteIdentity site_;
  Pieces layout_, index_, albums_, song_, notFound_, preorderIndex_, preorderInfo_, pending_, thankYou_;
};

}  // namespace handpages
