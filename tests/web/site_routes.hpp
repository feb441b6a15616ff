#pragma once
// The site's route table with stand-in handlers that name themselves in the body,
// for tests of routing and of the server.
#include <string>

#include "tmpl/value.hpp"
#include "web/abandon.hpp"
#include "web/context.hpp"
#include "web/page_renderer.hpp"
#include "web/router.hpp"

namespace webtest {

// Renders "<!DOCTYPE html><p>name</p>\n"; "missing.html" fails like an unknown
// template. The failure page is "<p>500.html</p>" unless `failurePage` is off.
class FakeRenderer : public web::PageRenderer {
 public:
  void render(std::string_view name, const tmpl::Value&, std::string& out) const override;
  bool renderFailurePage(std::string& out) const override {
    if (failurePage) render("500.html", tmpl::Value{}, out);
    return failurePage;
  }
  bool failurePage = true;
};

inline void FakeRenderer::render(std::string_view name, const tmpl::Value&, std::string& out) const {
  if (name == "missing.html") throw web::PageFailed("test pages: no template \"missing.html\"");
  out += "<!DOCTYPE html><p>";
  out += name;
  out += "</p>\n";
}

// A handler answering 200 with "name" and its path parameters, e.g. "songsHandler a b".
inline web::Handler naming(std::string name) {
  return [name](web::Context& c) {
    std::string text = name;
    for (const char* key : {"album", "song", "orderid"}) {
      if (!c.param(key).empty()) text += " " + std::string(c.param(key));
    }
    c.setHeader("Content-Type", "text/plain; charset=utf-8");
    c.write(text);
  };
}

// Installs the middleware, the site's routes and the no-route page.
inline void installSiteRoutes(web::Router& router) {
  router.use([](web::Context& c) {
    c.set("db", std::string("database"));
    c.next();
  });
  router.get("/", "index", naming("index"));
  router.get("/albums", "albumsHandler", naming("albumsHandler"));
  router.get("/albums/:album/:song", "songsHandler", naming("songsHandler"));
  router.get("/sola-mira", "solaMira", naming("solaMira"));
  router.get("/preorder", "preorderIndex", naming("preorderIndex"));
  router.post("/preorder", "postCreateOrder", naming("postCreateOrder"), web::Execution::Blocking);
  router.post("/preorder/bestellen", "postGetOrderInfo", naming("postGetOrderInfo"), web::Execution::Blocking);
  router.post("/preorder/webhook", "postMollieWebhook", naming("postMollieWebhook"), web::Execution::Blocking);
  router.get("/preorder/bedankt", "getPreOrderThankYou", naming("getPreOrderThankYou"));
  router.post("/preorder/retry/:orderid", "postOrderRetry", naming("postOrderRetry"), web::Execution::Blocking);
  router.get("/preorder/pending/:orderid", "getPendingOrder", naming("getPendingOrder"), web::Execution::Blocking);
  router.setNoRoute([](web::Context& c) { c.page(200, "404.html", tmpl::Value{}); });
}

}  // namespace webtest
