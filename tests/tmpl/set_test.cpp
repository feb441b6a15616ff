/*
 * Loads template sets from small files in fresh temporary folders and checks their names, their
 * output and their failures. A text that cannot be loaded throws ParseError before there is a set,
 * while a failed render returns normally with a message beside its output, so each test looks for
 * the failure at its own stage. Between the two lies a define whose escaping fails: the set loads,
 * and the failure shows when that define is run by name. One test renders a single set from many
 * threads, which share it and the data without a lock.
 */
#include "tmpl/set.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "records.hpp"
#include "render.hpp"
#include "support/temp_root.hpp"

namespace {

using tmpl::Map;
using tmpl::Value;

// The function reads args[0] unchecked and as an integer, so a template given this map must pass
// one: 1999 comes out as EUR1999.
tmpl::FuncMap moneyFuncs() {
  return {{"formatMoney", [](std::span<const Value> args) {
             return Value("EUR" + std::to_string(args[0].integer()));
           }}};
}

TEST(SetGlob, FilesAreTemplatesByBaseNameAndShareDefines) {
  auto set = tmpltest::makeSet({
      {"layout.html", "{{define \"head\"}}<h1>{{.}}</h1>{{end}}"},
      {"index.html", "{{template \"head\" .title}}body"},
      {"albums.html", "{{template \"head\" \"Albums\"}}"},
  });
  // names() lists the files alone, in sorted order; a define such as "head" is missing here, yet
  // has() finds it and it can be run by name.
  EXPECT_EQ(set->names(), (std::vector<std::string>{"albums.html", "index.html", "layout.html"}));
  EXPECT_TRUE(set->has("head"));
  EXPECT_EQ(tmpltest::renderTwice(*set, "index.html", Value(Map{{"title", "<Home>"}})).out, "<h1>&lt;Home&gt;</h1>body");
  EXPECT_EQ(tmpltest::renderTwice(*set, "head", Value("direct")).out, "<h1>direct</h1>");
}

TEST(SetGlob, PatternWithoutMatchesIsAnError) {
  const std::string dir = testsupport::makeTempDir("tmpl");
  try {
    tmpl::Set::parseGlob(dir + "/*.html", {});
    FAIL() << "loaded";
  } catch (const tmpl::ParseError& e) {
    EXPECT_EQ(std::string(e.what()), "no file matches \"" + dir + "/*.html\"");
  }
}

TEST(SetGlob, OnlyMatchingFilesAreLoaded) {
  const std::string dir = testsupport::makeTempDir("tmpl");
  testsupport::writeFile(dir + "/a.html", "a");
  // This text would throw ParseError if it were read, so a load that succeeds shows that the
  // pattern kept it out.
  testsupport::writeFile(dir + "/preorder.email", "{{broken");
  auto set = tmpl::Set::parseGlob(dir + "/*.html", {});
  EXPECT_EQ(set->names(), std::vector<std::string>{"a.html"});
}

TEST(SetGlob, DuplicateAcrossFilesNamesTheSecondDefinition) {
  const std::string message = [] {
    try {
      tmpltest::makeSet({{"a.html", "{{define \"x\"}}{{end}}"}, {"b.html", "\n{{define \"x\"}}{{end}}"}});
    } catch (const tmpl::ParseError& e) {
      return std::string(e.what());
    }
    // Reached when nothing was thrown; the empty text then fails the comparison below.
    return std::string();
  }();
  EXPECT_EQ(message, "b.html:2:1: template \"x\" is defined twice");
}

TEST(SetGlob, UnknownNameAtExecute) {
  auto set = tmpltest::makeSet({{"a.html", "a"}});
  EXPECT_EQ(tmpltest::renderOnce(*set, "b.html", {}).error, "no template is named \"b.html\"");
}

TEST(SetFile, ParsedAloneWithoutPageFunctions) {
  const std::string dir = testsupport::makeTempDir("tmpl");
  testsupport::writeFile(dir + "/preorder.email", "Totaal: {{formatMoney .total}}");
  // Function names are looked up while loading, so the same file throws here and loads below once
  // the function is given.
  EXPECT_THROW(tmpl::Set::parseFile(dir + "/preorder.email"), tmpl::ParseError);
  auto withMoney = tmpl::Set::parseFile(dir + "/preorder.email", moneyFuncs());
  EXPECT_EQ(tmpltest::renderTwice(*withMoney, "preorder.email", Value(Map{{"total", 1999}})).out, "Totaal: EUR1999");
}

TEST(SetFile, MissingFileIsAParseError) {
  EXPECT_THROW(tmpl::Set::parseFile("/nonexistent/dir/x.email"), tmpl::ParseError);
}

TEST(SetConcurrency, SixteenThreadsRenderTheSameOutput) {
  const std::map<std::string, std::string> files = {
      {"layout.html", "{{define \"song\"}}<li><a href=\"/s/{{.Path}}\">{{.Title}}</a>{{.Shout}}</li>{{end}}"},
      {"albums.html",
       "{{range .albums}}<h2 title=\"{{.Name}}\">{{.Name}}</h2><ul>{{range .Songs}}{{template \"song\" .}}{{end}}</ul>"
       "<script>var a = {{.Name}};</script>{{if .Release.Label}}{{.Release.Label}}{{end}}{{end}}"
       "{{printf \"%d\" (len .albums)}}"},
  };
  std::vector<tmpltest::Album> albums(12, tmpltest::sampleAlbum());
  // The list borrows albums, so the vector must outlive data and the threads that read it.
  const Value data(Map{{"albums", tmpl::borrowList(albums)}});
  const std::string expected = tmpltest::renderOnce(*tmpltest::makeSet(files), "albums.html", data).out;
  // The error of the render above is dropped, so this makes sure it got as far as a song's text:
  // two outputs cut short alike would compare equal too.
  ASSERT_NE(expected.find("Zonder Jou!"), std::string::npos);
  // A fresh set, so that the threads also meet each place's first look-ups at once.
  auto set = tmpltest::makeSet(files);

  constexpr int kThreads = 16;
  constexpr int kRounds = 50;
  // Each thread counts in its own element, so no lock is needed; the counts are read after the
  // joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        if (tmpltest::renderOnce(*set, "albums.html", data).out != expected) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(SetEscaping, DefineStoppedBeforeItsCallsFailsAloneWhenRun) {
  // The escaping of "bad" stops at the tag name, before its call: the set
  // still loads, and only "bad" run on its own fails.
  auto set = tmpltest::makeSet({{"a.html", "{{define \"bad\"}}<{{.}}>{{template \"v\" \"x\"}}{{end}}"
                                           "{{define \"v\"}}{{.}}{{end}}a{{template \"v\" \"b\"}}"}});
  EXPECT_NE(tmpltest::renderOnce(*set, "bad", {}).error.find("template \"bad\" cannot run on its own: "),
            std::string::npos);
  // The call of "v" from a.html still works, although "bad" holds one as well.
  EXPECT_EQ(tmpltest::renderTwice(*set, "a.html", {}).out, "ab");
}

TEST(SetEscaping, DefineFailingInsideItsOwnCallTakesTheVariantsMadeOnTheWay) {
  // "d" calls itself inside a tag, and its text conflicts there: the variants
  // escaped while that call was judged may call the failed one, so they go
  // with it. The set still loads, and only "d" run on its own fails.
  auto set = tmpltest::makeSet({{"a.html", "{{define \"d\"}}\";/\"</a><script{{template \"d\"}}\"{{end}}a"}});
  EXPECT_NE(tmpltest::renderOnce(*set, "d", {}).error.find("template \"d\" cannot run on its own: "),
            std::string::npos);
  EXPECT_EQ(tmpltest::renderTwice(*set, "a.html", {}).out, "a");
}

TEST(SetEscaping, DefineUsableOnlyInsideAnAttributeFailsWhenRunAlone) {
  // The text ends with the quote of title still open, so run on its own it would stop inside an
  // attribute value.
  auto set = tmpltest::makeSet({{"a.html", "{{define \"open\"}}<b title=\"{{end}}a"}});
  EXPECT_NE(tmpltest::renderOnce(*set, "open", {}).error.find("template \"open\" cannot run on its own: "),
            std::string::npos);
  EXPECT_EQ(tmpltest::renderTwice(*set, "a.html", {}).out, "a");
}

}  // namespace
