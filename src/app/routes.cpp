#include "app/internal/routes.hpp"

#include <memory>

#include "app/internal/public_pages.hpp"
#include "web/form.hpp"

namespace app {
namespace {

using web::Execution;

// The shop's pages show the buyer's name, address and order: no copy of them
// may stay in a browser's or proxy's store.
void keepNoCopy(web::Context& c) { c.setHeader("Cache-Control", "no-store"); }
// The shop's forms are a few hundred bytes; a longer body than a form may hold
// is refused before it is read.
constexpr std::size_t kFormBodyLimit = web::kMaxUrlEncodedBody;
// The provider's webhook call carries one payment id.
constexpr std::size_t kWebhookBodyLimit = 4u << 10;

// The shop's handlers wait on the store, the payments provider or the mail
// server, so they run on the worker pool.
template <auto Method>
web::Handler shopHandler(const preorder::Shop* shop) {
  return [shop](web::Context& c) {
    keepNoCopy(c);
    (shop->*Method)(c);
  };
}

// A shop handler that needs nothing but the request.
template <void (*Handler)(web::Context&)>
void shopPage(web::Context& c) {
  keepNoCopy(c);
  Handler(c);
}

}  // namespace

void registerRoutes(web::Router& router, const RouteContext& context) {
  // The site owns the store and closes it once nothing serves; each request
  // gets a plain pointer, which costs no allocation and no count.
  router.use([db = context.db](web::Context& c) {
    c.set(std::string(preorder::kDbKey), db);
    c.next();
  });
  auto pages = std::make_shared<const PublicPages>(context.rootDir, *context.clock,
                                                   router.mode() != web::Mode::Debug, context.pageMaxAge,
                                                   context.site);
  const preorder::Shop* shop = context.shop;
  router.get("/", "app::index", [pages](web::Context& c) { pages->index(c); });
  router.get("/albums", "app::albumsHandler", [pages](web::Context& c) { pages->albumsHandler(c); });
  router.get("/albums/:album/:song", "app::songsHandler",
             [pages](web::Context& c) { pages->songsHandler(c); });
  router.get("/sola-mira", "app::solaMira", &PublicPages::solaMira);
  router.get("/agenda.ics", "app::agendaFeed", [pages](web::Context& c) { pages->agendaFeed(c); });
  router.get("/agenda/:show", "app::showCalendar", [pages](web::Context& c) { pages->showCalendar(c); });
  router.get("/sitemap.xml", "app::sitemap", [pages](web::Context& c) { pages->sitemap(c); });
  router.get("/robots.txt", "app::robots", [pages](web::Context& c) { pages->robots(c); });
  router.get("/preorder", "preorder::preorderIndex",
             shopHandler<&preorder::Shop::preorderIndex>(shop), Execution::Blocking);
  router.post("/preorder", "preorder::postCreateOrder",
              shopHandler<&preorder::Shop::postCreateOrder>(shop), Execution::Blocking, kFormBodyLimit);
  router.post("/preorder/bestellen", "preorder::postGetOrderInfo",
              shopHandler<&preorder::Shop::postGetOrderInfo>(shop), Execution::Blocking, kFormBodyLimit);
  router.get("/preorder/bestellen", "preorder::getOrderInfo", &shopPage<&preorder::Shop::getOrderInfo>);
  router.post("/preorder/webhook", "preorder::postMollieWebhook",
              shopHandler<&preorder::Shop::postMollieWebhook>(shop), Execution::Blocking, kWebhookBodyLimit);
  router.get("/preorder/bedankt", "preorder::getPreOrderThankYou",
             &shopPage<&preorder::Shop::getPreOrderThankYou>);
  router.post("/preorder/retry/:orderid", "preorder::postOrderRetry",
              shopHandler<&preorder::Shop::postOrderRetry>(shop), Execution::Blocking, kFormBodyLimit);
  router.get("/preorder/pending/:orderid", "preorder::getPendingOrder",
             shopHandler<&preorder::Shop::getPendingOrder>(shop), Execution::Blocking);
  router.setNoRoute([pages](web::Context& c) { pages->handle404(c); });
}

}  // namespace app
