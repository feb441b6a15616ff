/*
 * Renders small templates and compares the output text with what is expected. The first part is
 * table driven: a row gives a template and its output, and the fixture builds the page data that
 * the rows read by key. The tests after it feed one template place with values of changing shape,
 * such as records of different types, or maps whose keys sit in different positions, and check
 * that the value is found by name each time. They need record types of their own, which are
 * described to the engine by specialisations of tmpl::Reflect before the tests use them.
 */
#include "tmpl/set.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "records.hpp"
#include "render.hpp"

namespace {

using tmpl::List;
using tmpl::Map;
using tmpl::Value;
using tmpltest::render;

struct Case {
  // Becomes part of the test's name, so it must be unique within the table and hold only letters,
  // digits and underscores, as GoogleTest demands of parameter names.
  const char* name;
  const char* text;
  // The whole output after escaping, so a value such as <2024> printed in HTML text is expected as
  // &lt;2024&gt;.
  const char* want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be shown as the raw bytes of its three pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LanguageTest : public ::testing::TestWithParam<Case> {
 protected:
  // Builds the page data afresh for the test that calls it. The album and the empty vector are
  // static because the returned value outlives this call while still referring to them through
  // borrow and borrowList.
  static Value data() {
    static const tmpltest::Album album = tmpltest::sampleAlbum();
    Map m;
    m["name"] = "Mirel";
    m["n"] = 3;
    // Zero is one of the values that count as false, along with the empty text, nil and the empty
    // list below; truthOfEmpties runs through these four and expects only its closing dot.
    m["zero"] = 0;
    m["neg"] = -7;
    m["yes"] = true;
    m["no"] = false;
    m["empty"] = "";
    // A key that is present but holds nil. It prints nothing, just like the absent key in
    // missingKeyIsNil.
    m["none"] = Value();
    m["list"] = List{"a", "b", "c"};
    // Four different numbers show which index is applied first: "index .nested 1 0" takes the
    // second list, then its first element, giving 3.
    m["nested"] = List{List{1, 2}, List{3, 4}};
    // Written out of key order on purpose: rangeMapSorted expects a1b2c3, so a loop that followed
    // the order written here would fail.
    m["map"] = Map{{"b", 2}, {"a", 1}, {"c", 3}};
    m["album"] = tmpl::borrow(album);
    static const std::vector<tmpltest::Album> noAlbums;
    m["albums"] = tmpl::borrowList(noAlbums);
    return Value(std::move(m));
  }
};

// Runs once for each row of the table. The template text is added to the failure message because
// the parameter itself prints only its name.
TEST_P(LanguageTest, RendersAsExpected) {
  const Case& c = GetParam();
  EXPECT_EQ(render(c.text, data()), c.want) << "template: " << c.text;
}

// Rows don't depend on each other, as each renders its own template. Some expectations need
// working out. In pipelineChain "x" arrives as the last argument, so printf makes "y-x" and len
// gives 3. In textMethodAsValue len counts the six characters of <2024> before escaping. In
// htmlFunc the result of html is escaped again on output, so < ends up as &amp;lt;. In
// indexOfDotAndVariable the list [1 2] writes 2 then 1, and [3 4] writes 4 then 3, giving 2143.
const Case kCases[] = {
    {"plainText", "hallo wereld", "hallo wereld"},
    {"field", "{{.name}}", "Mirel"},
    {"integer", "{{.n}} {{.neg}}", "3 -7"},
    {"booleans", "{{.yes}} {{.no}}", "true false"},
    {"nilPrintsNothing", "[{{.none}}]", "[]"},
    {"missingKeyIsNil", "[{{.nope}}]", "[]"},
    {"listPrint", "{{.list}}", "[a b c]"},
    {"nestedListPrint", "{{.nested}}", "[[1 2] [3 4]]"},
    {"literals", "{{\"a\\tb\"}}{{`r\\n`}}{{42}}{{-1}}{{true}}{{nil}}", "a\tbr\\n42-1true"},
    {"unicodeEscape", "{{\"\\u00e9\"}}", "\xC3\xA9"},
    {"recordField", "{{.album.Name}}", "Rood Licht"},
    {"recordChain", "{{.album.Release.Year}}", "2024"},
    {"recordMethod", "{{.album.Release.Format}}", "5/2024"},
    {"textMethodInPlace", "<p>{{.album.Release.Label}}</p>", "<p>&lt;2024&gt;</p>"},
    {"textMethodAsValue", "{{$l := .album.Release.Label}}{{len $l}} {{$l}}", "6 &lt;2024&gt;"},
    {"textMethodPiped", "{{.album.Release.Label | printf \"%s!\"}}", "&lt;2024&gt;!"},
    {"textMethodInUrl", "<a href=\"/x?d={{.album.Release.Label}}\">", "<a href=\"/x?d=%3C2024%3E\">"},
    {"methodWithArgs", "{{.album.Release.Shift 2 \"y\"}}", "2026y"},
    {"methodPipedArg", "{{\"m\" | .album.Release.Shift 1}}", "2025m"},
    {"getterField", "{{(index .album.Songs 0).Shout}}", "Zonder Jou!"},
    {"sharedRecord", "{{.album.Single.Title}}", "Los"},
    {"mapViewField", "{{.album.Links.spotify}}", "https://s.example/a"},
    {"parenChain", "{{(index .album.Songs 1).NR}}", "7"},
    {"ifElse", "{{if .yes}}Y{{else}}N{{end}}{{if .no}}Y{{else}}N{{end}}", "YN"},
    {"elseIfChain", "{{if .no}}1{{else if .zero}}2{{else if .n}}3{{else}}4{{end}}", "3"},
    {"nestedIfElse", "{{range .list}}{{if eq . \"a\"}}A{{else}}{{if eq . \"b\"}}B{{else}}{{break}}{{end}}{{end}}-{{end}}", "A-B-"},
    {"emptyBranches", "{{if .yes}}{{else}}x{{end}}{{if .no}}x{{end}}{{if .no}}{{else}}{{end}}{{if .yes}}{{if .no}}x{{end}}{{end}}.", "."},
    {"truthOfEmpties", "{{if .empty}}x{{end}}{{if .none}}x{{end}}{{if .zero}}x{{end}}{{if .albums}}x{{end}}.", "."},
    {"truthOfRecord", "{{if .album}}rec{{end}}", "rec"},
    {"withSetsDot", "{{with .album}}{{.Name}}{{end}}", "Rood Licht"},
    {"withElse", "{{with .none}}x{{else}}leeg{{end}}", "leeg"},
    // Bodies that read only chains of their dot, laid out in place of a list of their own.
    {"withOfChainsOfDot",
     "{{with .album.Release}}<b>{{.Year}}</b>{{if .Year}}!{{else}}?{{end}}{{with .Label}}L{{end}}{{end}}"
     "{{with .map}}{{.a}}{{if .zz}}x{{end}}{{.c}}{{end}}{{with .none}}{{.Name}}{{end}}.",
     "<b>2024</b>!L13."},
    {"withOfTextAlone",
     "{{with .album}}ja{{end}}{{with .empty}}ja{{else}}nee{{end}}{{$x := \"\"}}{{with $x = .name}}ja{{end}}{{$x}}{{with .zero}}ja{{end}}",
     "janeejaMirel"},
    {"elseWith", "{{with .none}}x{{else with .name}}{{.}}{{end}}", "Mirel"},
    {"rangeList", "{{range .list}}({{.}}){{end}}", "(a)(b)(c)"},
    {"rangeIndex", "{{range $i, $e := .list}}{{$i}}={{$e}} {{end}}", "0=a 1=b 2=c "},
    {"rangeMapSorted", "{{range $k, $v := .map}}{{$k}}{{$v}}{{end}}", "a1b2c3"},
    {"rangeRecords", "{{range .album.Songs}}{{.NR}}:{{.Title}};{{end}}", "3:Zonder Jou;7:Kade;"},
    {"integerMembersTestedAndPassed",
     "{{range .album.Songs}}{{if .NR}}{{with .NR}}<b title=\"{{.}}\">{{eq . 7}}</b>{{end}}{{end}}{{end}}",
     "<b title=\"3\">false</b><b title=\"7\">true</b>"},
    {"rangeStrings", "{{range (index .album.Songs 0).Lyrics}}[{{.}}]{{end}}", "[een][twee]"},
    {"rangeMapView", "{{range $k, $v := .album.Links}}{{$k}} {{end}}", "apple spotify "},
    {"rangeElse", "{{range .albums}}x{{else}}geen{{end}}", "geen"},
    {"rangeNil", "{{range .none}}x{{else}}niets{{end}}", "niets"},
    {"breakContinue", "{{range .list}}{{if eq . \"b\"}}{{continue}}{{end}}{{if eq . \"c\"}}{{break}}{{end}}{{.}}{{end}}", "a"},
    {"variableScope", "{{$x := 1}}{{if .yes}}{{$x = 2}}{{$y := 9}}{{$y}}{{end}}{{$x}}", "92"},
    {"variableInRange", "{{$last := \"\"}}{{range .list}}{{$last = .}}{{end}}{{$last}}", "c"},
    {"dollarIsData", "{{with .album}}{{$.name}}{{end}}", "Mirel"},
    {"variableField", "{{$a := .album}}{{$a.Release.Year}}", "2024"},
    {"pipelineLastArg", "{{.n | printf \"%d!\"}}", "3!"},
    {"pipelineChain", "{{\"x\" | printf \"%s-%s\" \"y\" | len}}", "3"},
    {"len", "{{len .list}} {{len .name}} {{len .map}} {{len .album.Songs}}", "3 5 3 2"},
    {"index", "{{index .list 1}} {{index .map \"c\"}} {{index .nested 1 0}}", "b 3 3"},
    {"indexMissingMapKey", "[{{index .map \"zz\"}}]", "[]"},
    {"eqAny", "{{eq .n 1 2 3}} {{eq .name \"x\"}} {{eq .none nil}}", "true false true"},
    {"ne", "{{ne .n 3}} {{ne .name \"x\"}}", "false true"},
    {"withInRangeBreaksAndNests",
     "{{range .list}}{{with .}}{{if eq . \"b\"}}{{break}}{{end}}{{with $.name}}({{.}}){{end}}{{.}}{{end}};{{end}}",
     "(Mirel)a;"},
    {"withFalseSkipsItsBody", "{{with .none}}[{{.}}]{{end}}{{with .name}}{{with $.none}}x{{end}}({{.}}){{end}}", "(Mirel)"},
    {"conditionOnTextsAgainstLiterals",
     "{{range .list}}{{if ne . \"b\"}}{{.}}{{end}}{{$v := .}}{{if eq $v \"c\"}}!{{else}};{{end}}{{end}}", "a;;c!"},
    {"conditionOnMembersAgainstVariables",
     "{{$t := \"Kade\"}}{{range .album.Songs}}{{if eq .Title $t}}[{{.NR}}]{{else}}-{{end}}{{if ne .Title $t}}!{{end}}"
     "{{if eq .Title \"Kade\"}}K{{end}}{{end}}{{range .list}}{{if eq $.name .}}x{{else}}{{.}}{{end}}{{end}}",
     "-![7]Kabc"},
    {"conditionsOnChainsThroughMaps",
     "{{range .list}}{{with $.map.a}}{{.}}{{end}}{{if $.map.zz}}x{{else}}-{{end}}{{with $.map.c}}{{.}}{{end}}{{end}}",
     "1-31-31-3"},
    {"printsOfChainsThroughMaps", "{{range .list}}{{$.map.a}}[{{$.map.zz}}]<i title=\"{{$.map.c}}\">{{end}}",
     "1[]<i title=\"3\">1[]<i title=\"3\">1[]<i title=\"3\">"},
    {"indexOfDotAndVariable", "{{range .nested}}{{index . 1}}{{$l := .}}{{index $l 0}}{{end}}", "2143"},
    {"ordering", "{{lt 1 2}} {{le 2 2}} {{gt \"b\" \"a\"}} {{ge 1 2}}", "true true true false"},
    {"andOrYieldOperand", "{{and 1 \"x\"}} {{and 0 \"x\"}} {{or \"\" \"y\"}} {{or 0 \"\"}}", "x 0 y "},
    {"andShortCircuits", "{{and .no .none.Field}}", "false"},
    {"orShortCircuits", "{{or .yes .none.Field}}", "true"},
    {"not", "{{not .yes}} {{not .empty}}", "false true"},
    {"print", "{{print \"a\" 1 2 \"b\"}}", "a1 2b"},
    {"println", "{{println \"a\" 1}}", "a 1\n"},
    {"printfVerbs", "{{printf \"%s|%d|%v|%q|%x|%x|%%\" \"t\" 42 .list \"q\\\"\" 255 \"hi\"}}", "t|42|[a b c]|&#34;q\\&#34;&#34;|ff|6869|%"},
    {"printfFloat", "{{printf \"%.2f %f\" 3 1}}", "3.00 1.000000"},
    {"printfWidth", "{{printf \"[%5d][%-3s][%03d]\" 42 \"a\" 7}}", "[   42][a  ][007]"},
    {"printfMissingExtra", "{{printf \"%d %d\" 1}}|{{printf \"%d\" 1 2}}", "1 %!d(MISSING)|1%!(EXTRA int=2)"},
    {"printfWrongKind", "{{printf \"%d\" \"x\"}}", "%!d(text=x)"},
    {"urlquery", "{{urlquery \"a b&c\"}}", "a+b%26c"},
    {"htmlFunc", "{{html \"<b>\"}}", "&amp;lt;b&amp;gt;"},
    {"trimMarkers", "a  {{- \"b\" -}}  \n c", "abc"},
    {"trimOnlyLeft", "a \n{{- \"b\"}} c", "ab c"},
    {"minusIsNotTrimWithoutBlank", "{{-3}}", "-3"},
    {"comment", "a{{/* niets\n hier */}}b", "ab"},
    {"commentWithTrim", "a {{- /* x */ -}} b", "ab"},
    {"templateCall", "{{define \"x\"}}[{{.}}]{{end}}{{template \"x\" .name}}{{template \"x\"}}", "[Mirel][]"},
    {"block", "{{block \"b\" .n}}({{.}}){{end}}", "(3)"},
};

// The generator names a test after its row, as in Table/LanguageTest.RendersAsExpected/plainText,
// where the default would be the row's index. A single row can then be picked by filter, and
// adding rows doesn't rename the others.
INSTANTIATE_TEST_SUITE_P(Table, LanguageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A record type whose members lie elsewhere than those of the same names in a Song and an Album.
struct Poster {
  // Takes up the start of the record, so that Title does not lie at offset zero. It is not
  // described to templates.
  std::int64_t copies = 0;
  std::string Title;
  tmpltest::Day Printed;
};

}  // namespace

// A specialisation can't be declared inside the unnamed namespace, so that namespace is closed
// before this and opened again after it. Poster can still be named here because both are in the
// same source file.
template <>
struct tmpl::Reflect<Poster> {
  static constexpr std::string_view kName = "Poster";
  static void describe(tmpl::RecordBuilder<Poster>& r) {
    // Printed is offered under the name Release, so that ".Release.Label" can be read from a
    // Poster as well as from an Album, though the C++ members differ in name and place.
    r.field("Title", &Poster::Title).field("Release", &Poster::Printed);
  }
};

namespace {

TEST(FieldChains, OnePlaceMeetsRecordsOfSeveralTypes) {
  // A place remembers where it found its member in the first record type it
  // met; records of another type there must still be read by name.
  const tmpltest::Album album = tmpltest::sampleAlbum();
  // The angle brackets show that a title read from the second record type is still escaped: it is
  // expected as Affiche &lt;A3&gt;.
  const Poster poster{40, "Affiche <A3>", tmpltest::Day{2031, 4}};
  // The types alternate, so the place has to cope with a change to Poster, back to Song, and to
  // Poster again.
  const List titled{tmpl::borrow(album.Songs[0]), tmpl::borrow(poster), tmpl::borrow(album.Songs[1]),
                    tmpl::borrow(poster)};
  const List released{tmpl::borrow(album), tmpl::borrow(poster), tmpl::borrow(album)};
  // The lists and records are named locals declared before this value, so they are destroyed after
  // it and remain valid while it is rendered.
  const Value data(Map{{"titled", tmpl::borrowList(titled)}, {"released", tmpl::borrowList(released)}});
  // Title is read at two separate places, by with and by if. The first song gives "[Zonder Jou]"
  // from the one and "!" from the other.
  EXPECT_EQ(render("{{range .titled}}{{with .Title}}[{{.}}]{{end}}{{if .Title}}!{{end}}{{end}}", data),
            "[Zonder Jou]![Affiche &lt;A3&gt;]![Kade]![Affiche &lt;A3&gt;]!");
  // Here the chain has two steps, and the type changes at the first: the Poster with Day{2031, 4}
  // must yield <2031> between two albums yielding <2024>.
  EXPECT_EQ(render("{{range .released}}{{.Release.Label}}{{if .Release.Label}}+{{end}};{{end}}", data),
            "&lt;2024&gt;+;&lt;2031&gt;+;&lt;2024&gt;+;");
  // The same through an operand that is a pipeline, as in "(index . 0).Date.Title".
  const List firstAlbum{tmpl::borrow(album)}, firstPoster{tmpl::borrow(poster)};
  // Each group is a list of one record, so "index . 0" yields an Album, a Poster and an Album in
  // turn.
  const List groups{tmpl::borrowList(firstAlbum), tmpl::borrowList(firstPoster), tmpl::borrowList(firstAlbum)};
  EXPECT_EQ(render("{{range .}}{{(index . 0).Release.Label}};{{end}}", tmpl::borrowList(groups)),
            "&lt;2024&gt;;&lt;2031&gt;;&lt;2024&gt;;");
  // The first element is an Album, which has a Name but no Title, so rendering stops there. Column
  // 22 is the dot of ".Title": the range action fills columns 1 to 19 and the next two are the
  // opening braces.
  EXPECT_EQ(tmpltest::execError("{{range .released}}{{.Title}}{{end}}", data),
            "t.html:1:22: in template \"t.html\": Album has no field Title");
}

}  // namespace

namespace {

// A record holding a record of another type with a member of the same name.
struct Caption {
  std::string Text;
};
// Text exists both here and inside Note, so a chain that stops at the wrong record gives a wrong
// text instead of an error.
struct Board {
  std::string Text;
  Caption Note;
};

}  // namespace

template <>
struct tmpl::Reflect<Caption> {
  static constexpr std::string_view kName = "Caption";
  static void describe(tmpl::RecordBuilder<Caption>& r) { r.field("Text", &Caption::Text); }
};

template <>
struct tmpl::Reflect<Board> {
  static constexpr std::string_view kName = "Board";
  // Both levels use the field name Text, so only the path tells them apart: ".Text" gives the
  // board's own and ".Note.Text" the caption's.
  static void describe(tmpl::RecordBuilder<Board>& r) { r.field("Text", &Board::Text).field("Note", &Board::Note); }
};

namespace {

TEST(FieldChains, OnePlaceMeetsARecordAndAMapHoldingOne) {
  // ".Note.Text" on a Board reads its Caption's text; on a map whose "Note"
  // is a Board it reads that Board's own text, though both start at a Board.
  const Board board{"board", {"caption"}};
  // Boards and maps alternate, so the meaning of the first step, a record's field or a map's key,
  // changes with every element.
  const List starts{tmpl::borrow(board), Value(Map{{"Note", tmpl::borrow(board)}}), tmpl::borrow(board),
                    Value(Map{{"Note", tmpl::borrow(board)}})};
  // For the board itself, Note is the Caption and Text is "caption". For the map, Note is the
  // whole Board and Text is "board". The if reads the same chain at a second place and must find a
  // text there too.
  EXPECT_EQ(render("{{range .}}{{.Note.Text}}{{if .Note.Text}}!{{end}};{{end}}", tmpl::borrowList(starts)),
            "caption!;board!;caption!;board!;");
}

TEST(FieldChains, OnePlaceMeetsMapsWithTheKeyElsewhere) {
  // A place remembers where among a map's keys it found its key; a map that
  // holds it elsewhere, or not at all, must still be read by the key.
  const tmpltest::Album album = tmpltest::sampleAlbum();
  // In key order, "b" comes second, first, not at all, second of three, and first with an empty
  // text.
  const List texts{Value(Map{{"a", "1"}, {"b", "2"}}), Value(Map{{"b", "3"}}), Value(Map{{"x", "4"}}),
                   Value(Map{{"a", "5"}, {"b", "<6>"}, {"c", "7"}}), Value(Map{{"b", ""}})};
  // The missing key and the empty text both leave a bare ";", since nothing is printed and with
  // and if both take them as false. The fourth map writes its <6> twice, escaped both times.
  EXPECT_EQ(render("{{range .}}{{.b}}{{with .b}}[{{.}}]{{end}}{{if .b}}!{{end}};{{end}}", tmpl::borrowList(texts)),
            "2[2]!;3[3]!;;&lt;6&gt;[&lt;6&gt;]!;;");
  // The same shift of position, now with a further step after the key: "b" is second, first and
  // third, and the record found there must still give its Title.
  const List records{Value(Map{{"a", "1"}, {"b", tmpl::borrow(album.Songs[0])}}),
                     Value(Map{{"b", tmpl::borrow(album.Songs[1])}}),
                     Value(Map{{"a", "1"}, {"aa", "2"}, {"b", tmpl::borrow(album.Songs[0])}})};
  EXPECT_EQ(render("{{range .}}{{.b.Title}};{{end}}", tmpl::borrowList(records)), "Zonder Jou;Kade;Zonder Jou;");
}

TEST(FieldChains, OnePlaceMeetsKeysFindingRecordsOfSeveralTypes) {
  // ".b.Title" on the page data of one render after another: the record the
  // key finds may be of another type, with its member elsewhere, or shared.
  const tmpltest::Album album = tmpltest::sampleAlbum();
  const Poster poster{40, "Affiche", tmpltest::Day{2031, 4}};
  // One set serves all the pages, so whatever its places remember from one render is still there
  // in the next.
  const auto set = tmpltest::makeSet({{"t.html", "{{.b.Title}}{{if .b.Title}}!{{end}};"}});
  // The pages change one thing after another: a borrowed Song, a Poster, a Song held by shared
  // pointer with "b" moved to second place by "a", and a borrowed Song with "b" alone again.
  const Value pages[] = {Value(Map{{"b", tmpl::borrow(album.Songs[0])}}), Value(Map{{"b", tmpl::borrow(poster)}}),
                         Value(Map{{"a", "1"}, {"b", tmpl::share(std::make_shared<tmpltest::Song>(album.Songs[1]))}}),
                         Value(Map{{"b", tmpl::borrow(album.Songs[1])}})};
  std::string out;
  // Page order matters, as each page is meant to follow one of a different shape. Rendering each
  // just once keeps a second render of the same page from coming between them.
  for (const Value& page : pages) out += tmpltest::renderOnce(*set, "t.html", page).out;
  EXPECT_EQ(out, "Zonder Jou!;Affiche!;Kade!;Kade!;");
}

}  // namespace
