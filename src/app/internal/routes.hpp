#pragma once
// The route table.
#include <cstdint>
#include <string>

#include "app/page_functions.hpp"
#include "base/time_format.hpp"
#include "preorder/shop.hpp"
#include "web/router.hpp"

namespace orders {
class Store;
}

namespace app {

// What the handlers of the route table are bound to.
struct RouteContext {
  std::string rootDir;
  const base::Clock* clock;
  orders::Store* db;               // put into every request under "db"; owned by the site
  const preorder::Shop* shop;  // must outlive the router
  std::int64_t pageMaxAge;     // seconds a public page may be reused
  SiteIdentity site;           // the site's address, artist and tour
};

// Installs the database middleware, then the routes in table order, then the
// no-route handler. The shop's answers are never stored by a browser or cache:
// they show the buyer's data.
void registerRoutes(web::Router& router, const RouteContext& context);

}  // namespace app
