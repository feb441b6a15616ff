#pragma once
// The route table.
#include <string>

#include "app/page_functions.hpp"
#include "base/time_format.hpp"
#include "preorder/shop.hpp"
#include "web/router.hpp"

namespace db {
class Store;
}

namespace app {

// What the handlers of the route table are bound to.
struct RouteContext {
  std::string rootDir;
  const base::Clock* clock;
  db::Store* db;               // put into every request under "db"; owned by the site
  const preorder::Shop* shop;  // must outlive the router
  SiteIdentity site;           // the site's address, artist and tour
};

// Installs the database middleware, then the routes in table order, then the
// no-route handler.
void registerRoutes(web::Router& router, const RouteContext& context);

}  // namespace app
