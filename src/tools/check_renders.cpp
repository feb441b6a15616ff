/*
 * Renders the server's pages and buyer mails with sample data and reports what fails or lets
 * template text through. checkRenders builds the Samples first, then a list of Render entries from
 * the content and shop pages, and renderEach runs that list against the parsed page templates. The
 * entries borrow from Samples and RootContent, so both have to stay in place until the rendering
 * is done. Mails are parsed and rendered one file at a time by checkMailRender, even when the page
 * templates cannot be parsed.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>

#include "app/content_views.hpp"
#include "app/page_functions.hpp"
#include "base/path.hpp"
#include "base/time_format.hpp"
#include "events/tour.hpp"
#include "preorder/confirmation_mail.hpp"
#include "preorder/money.hpp"
#include "preorder/page_data.hpp"
#include "preorder/views.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/set.hpp"

namespace tools {
namespace {

constexpr char kPagePattern[] = "templates/*.html";
// Used to build the path shown in findings, so it has to name the same folder as kPagePattern.
constexpr char kTemplatesFolder[] = "templates";
// Points at a literal, which lives as long as the program, so render data can borrow it freely.
constexpr std::string_view kSampleOrderId = "3f2b8c1e-5d4a-4e6b-9a7c-1b2d3e4f5a6b";

// One render the server makes, with the data its handler passes.
struct Render {
  std::string templateName;
  std::string page;  // what would fail, for the finding
  // May borrow from Samples or RootContent, so a Render must not outlive either.
  tmpl::Value data;
};

// Keeps the sample records alive for the renders that borrow them.
struct Samples {
  std::string nowYear = base::localYear(base::systemClock().now());
  orders::Product product;
  // Holds the product on sale, or nothing when the content has none; the pre-order page is then
  // rendered with an empty list.
  std::vector<orders::Product> products;
  // Still open, for the pending page; paid below is the same payment after it succeeded, for the
  // receipts.
  orders::MolliePayment payment;
  orders::PreOrder order;
  orders::MolliePayment paid;
  preorder::OrderForm form;
  preorder::Refusal refusal;
  // The count and stock refusals are kept apart from the one for empty fields, so the summary page
  // is rendered once with each.
  preorder::Refusal countRefusal = preorder::countRefusal(0);
  preorder::Refusal stockRefusal = preorder::stockRefusal(true, 2, 3);
  events::EventGroups coming;
  // Stays empty, for the home page without shows.
  events::EventGroups none;
};

// Fills the records without borrowing between them, so the result can be returned by value. Render
// data that points into it is made afterwards, from the finished object.
Samples makeSamples(const RootContent& content) {
  Samples s;
  // Without a product the order, payment and summary samples use a default one, so those pages are
  // still rendered.
  s.product = content.product.value_or(orders::Product{});
  if (content.product) s.products.push_back(*content.product);
  // Every show, past ones too, so the template's loop over them runs even
  // between two tours.
  s.coming = events::comingShows(content.shows, base::TimePoint{});
  s.payment.MolliePaymentID = "tr_sample";
  s.payment.Status = "open";
  // One copy plus shipping, matching the single item put in the order below.
  s.payment.Amount = s.product.Price + preorder::kShippingCents;
  s.order.Name = "Voorbeeld Koper";
  s.order.Email = "koper@example.org";
  s.order.Address = "Voorbeeldstraat 1";
  s.order.Postcode = "1234 AB";
  s.order.City = "Voorbeeld";
  s.form = {1, s.order.Name, s.order.Email, s.order.Address, s.order.Postcode, s.order.City, {}};
  // Every field marked at once, so that each field's message is rendered.
  preorder::OrderForm empty{1, "", "", "", "", "", {}};
  // The count in the empty form is a valid 1, so this refusal is about the text fields;
  // countRefusal covers a bad count.
  s.refusal = preorder::orderRefusal(empty);
  orders::Item item;
  item.ProductID = s.product.ID;
  item.Product = s.product;
  s.order.Items.push_back(item);
  // A copy, so that s.payment keeps its open status for the pending page.
  orders::MolliePayment paid = s.payment;
  paid.Status = "paid";
  s.order.MolliePayments.push_back(paid);
  s.order.Number = 42;
  s.paid = paid;
  return s;
}

// Lets the lists below be written as brace initialisers of a tmpl::Map and moves the result into a
// value.
tmpl::Value mapOf(tmpl::Map map) { return tmpl::Value(std::move(map)); }

// Template text that reached the page as text: an action whose brace was lost
// ("{template "head"}}") is not an action but prints itself, and the page loses
// what it meant to include. A lone "}}" is left alone: style sheets close
// nested rules with it.
constexpr std::string_view kTemplateMarks[] = {"{{", "\"}}", "{template ", "{define ", "{block ", "{end}",
                                                "{else}", "{range ", "{with ", "{if "};
// The length limit in bytes of the excerpt in a finding; up to half of it comes before the mark.
constexpr std::size_t kShownAround = 40;

// The line of `page` around the first template mark in it; empty when there is none.
std::string_view templateTextIn(std::string_view page) {
  std::size_t first = std::string_view::npos;
  // A mark that does not occur gives npos, the largest value, so min() passes over it.
  for (std::string_view mark : kTemplateMarks) first = std::min(first, page.find(mark));
  if (first == std::string_view::npos) return {};
  const std::size_t lineStart = page.rfind('\n', first) + 1;  // npos + 1 is 0
  // Starts at the line's beginning, or 20 bytes before the mark if that is later. The comparison
  // comes before the subtraction because an unsigned result below zero would wrap round to a huge
  // one.
  const std::size_t start = std::max(lineStart, first > kShownAround / 2 ? first - kShownAround / 2 : 0);
  const std::size_t lineEnd = std::min(page.find('\n', first), page.size());
  std::string_view shown = page.substr(start, std::min(lineEnd - start, kShownAround));
  const std::size_t text = shown.find_first_not_of(" \t");
  return text == std::string_view::npos ? shown : shown.substr(text);
}

// The home page goes in twice, with and without shows, so that both ways through the template run.
void addContentPages(const Samples& s, const RootContent& content, std::vector<Render>& renders) {
  renders.push_back({"index.html", "the home page",
                     mapOf({{"events", tmpl::borrowList(s.coming)}, {"nowYear", s.nowYear}})});
  renders.push_back({"index.html", "the home page without shows",
                     mapOf({{"events", tmpl::borrowList(s.none)}, {"nowYear", s.nowYear}})});
  renders.push_back({"albums.html", "the album list",
                     mapOf({{"nowYear", s.nowYear}, {"albums", tmpl::borrowList(content.albums)}})});
  for (const auto& album : content.albums) {
    // Each song gets its own render, since a template can work for one song's data and fail on
    // another's. The values point into content.albums.
    for (const albums::Song& song : album->Songs) {
      renders.push_back({"song.html", fmt::format("the song page /albums/{}/{}", album->Path, song.Path),
                         mapOf({{"nowYear", s.nowYear},
                                {"album", tmpl::borrow(*album)},
                                {"song", tmpl::borrow(song)},
                                {"albumTitle", tmpl::Value::borrowText(album->Path)}})});
    }
  }
  renders.push_back({"404.html", "the not-found page", mapOf({})});
  renders.push_back({"500.html", "the page shown when a page fails", mapOf({})});
}

// Adds the shop's pages in their different states, because a template branch that is not taken
// here would not have its faults noticed.
void addShopPages(const Samples& s, std::vector<Render>& renders) {
  renders.push_back({"preorder_index.html", "the pre-order page",
                     mapOf({{"products", tmpl::borrowList(s.products)},
                            {"nowYear", s.nowYear},
                            {"soldOut", false},
                            {"copiesLeft", std::int64_t{12}}})});
  renders.push_back({"preorder_index.html", "the sold-out pre-order page",
                     mapOf({{"products", tmpl::borrowList(s.products)},
                            {"nowYear", s.nowYear},
                            {"soldOut", true},
                            {"copiesLeft", std::int64_t{0}}})});
  // The summary as first shown, and refused with every field marked.
  renders.push_back({"preorder_info.html", "the order summary",
                     preorder::summaryPageData(s.product, s.form, {}, "sample-token")});
  renders.push_back({"preorder_info.html", "the refused order summary",
                     preorder::summaryPageData(s.product, s.form, s.refusal, "sample-token")});
  renders.push_back({"preorder_info.html", "the summary refusing the count",
                     preorder::summaryPageData(s.product, s.form, s.countRefusal, "sample-token")});
  renders.push_back({"preorder_info.html", "the summary with too few copies left",
                     preorder::summaryPageData(s.product, s.form, s.stockRefusal, "sample-token")});
  for (preorder::Failure failure :
       {preorder::Failure::Payment, preorder::Failure::Store, preorder::Failure::SoldOut}) {
    // A Store failure is rendered without order id and number, the other two with both, so the
    // error template is tried each way.
    const bool withOrder = failure != preorder::Failure::Store;
    renders.push_back({preorder::kFailureTemplate, "the shop's error page",
                       preorder::failurePageData(failure, withOrder ? kSampleOrderId : std::string_view{},
                                                 withOrder ? "SM-2026-0042" : std::string_view{})});
  }
  // Takes the open payment, while the receipt below takes the paid one.
  renders.push_back({"preorder_pending.html", "the payment pending page",
                     mapOf({{"payment", tmpl::borrow(s.payment)},
                            {"orderID", tmpl::Value::borrowText(kSampleOrderId)},
                            {"order", tmpl::borrow(s.order)}})});
  renders.push_back({"preorder_thankyou.html", "the thank-you page", mapOf({})});
  renders.push_back({"preorder_thankyou.html", "the thank-you page with its receipt",
                     mapOf({{"receipt", preorder::receiptData(s.order, s.paid, "info@example.org")}})});
}

// One finding per template and fault: a slip in song.html fails every song page
// alike. The engine's message names the template, line and column.
void renderEach(const tmpl::Set& set, const std::string& folder, const std::vector<Render>& renders,
                Report& report) {
  // One group of equal failures, recognised by template and message together. firstPage names the
  // page that showed it first, and pages counts that one too.
  struct Failure {
    std::string templateName;
    std::string message;
    std::string firstPage;
    std::size_t pages = 0;
  };
  std::vector<Failure> failures;
  std::set<std::string> leaking;  // templates already reported for template text
  for (const Render& render : renders) {
    // A template that the set lacks is skipped and gets no finding from this function.
    if (!set.has(render.templateName)) continue;
    std::string out;
    if (const auto rendered = set.execute(render.templateName, render.data, out); !rendered) {
      const std::string& message = rendered.error().message;
      auto same = std::find_if(failures.begin(), failures.end(), [&](const Failure& f) {
        return f.templateName == render.templateName && f.message == message;
      });
      if (same == failures.end()) {
        failures.push_back({render.templateName, message, render.page, 1});
      } else {
        ++same->pages;
      }
      // Output of a failed render is not searched for template marks.
      continue;
    }
    const std::string_view leaked = templateTextIn(out);
    // insert() says whether the name was new, so a template is warned about once. The emptiness
    // test comes first, so a page without marks does not use up that one warning.
    if (!leaked.empty() && leaking.insert(render.templateName).second) {
      report.warning(base::joinPath(folder, render.templateName),
                     fmt::format("{} shows template text as text: \"{}\"; is a brace of an action "
                                 "missing?",
                                 render.page, leaked));
    }
  }
  // Reported after the loop because the page counts are final only then; the order is that of
  // first appearance.
  for (const Failure& f : failures) {
    // With 12 failing song pages this adds " (and 11 more like it)", as the first is already
    // named.
    const std::string others = f.pages > 1 ? fmt::format(" (and {} more like it)", f.pages - 1) : "";
    report.problem(base::joinPath(folder, f.templateName),
                   fmt::format("rendering fails: {}; {} would fail{}", f.message, f.firstPage, others));
  }
}

// Each mail to a buyer rendered alone with a sample order, as it is sent.
void checkMailRender(const std::string& rootDir, const Samples& s, Report& report) {
  // The data that is particular to one mail; the order, which both need, is added in the loop.
  struct Mail {
    const char* file;
    const char* what;
    tmpl::Map data;
  };
  // Not const, because the loop adds to each map and then moves it away.
  Mail mails[] = {
      {preorder::kMailTemplate, "every confirmation mail",
       {{"receipt", preorder::receiptData(s.order, s.paid, "info@example.org")}}},
      {preorder::kShippedMailTemplate, "every mail telling a buyer the order was shipped",
       {{"trackCode", std::string("3SVOORBEELD")}, {"shippedAt", std::string("2035-03-05 09:30:00")}}},
  };
  for (Mail& mail : mails) {
    const std::string path = base::joinPath(rootDir, mail.file);
    std::shared_ptr<const tmpl::Set> set;
    try {
      // Parsed alone and without app::pageFunctions(), unlike the pages.
      set = tmpl::Set::parseFile(path);
    } catch (const tmpl::ParseError&) {
      continue;  // reported by checkMailTemplate
    }
    // Borrows the sample order, which outlives this call.
    mail.data.emplace("preOrder", tmpl::borrow(s.order));
    std::string out;
    if (const auto rendered = set->execute(set->names().front(), tmpl::Value(std::move(mail.data)), out); !rendered) {
      report.problem(path, fmt::format("rendering fails: {}; {} would be cut short there", rendered.error().message,
                                       mail.what));
    }
  }
}

}  // namespace

// Declares the samples ahead of the render list, so they are still alive while the borrowed values
// are in use.
void checkRenders(const std::string& rootDir, const RootContent& content, Report& report) {
  const Samples samples = makeSamples(content);
  std::shared_ptr<const tmpl::Set> pages;
  try {
    pages = tmpl::Set::parseGlob(base::joinPath(rootDir, kPagePattern), app::pageFunctions());
  } catch (const tmpl::ParseError&) {
    // A null set skips the pages but not the mails.
    pages = nullptr;  // reported by checkPageTemplates
  }
  if (pages) {
    std::vector<Render> renders;
    addContentPages(samples, content, renders);
    addShopPages(samples, renders);
    renderEach(*pages, base::joinPath(rootDir, kTemplatesFolder), renders, report);
  }
  checkMailRender(rootDir, samples, report);
}

}  // namespace tools
