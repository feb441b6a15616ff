// mirel-check run as the operator runs it, on copies of the example site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "base/path.hpp"
#include "support/temp_root.hpp"
#include "tools/tool_fixture.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// The whole output of a run without findings. It is compared for equality, so one extra note or
// warning fails the test.
constexpr char kAllGood[] = "0 problems, 0 warnings, 0 notes: the server would start and serve every page\n";

// A copy of the example site with a migrated database holding the CD on sale.
std::string goodRoot() {
  // The product goes in last, since it needs the tables that opening the database makes.
  const std::string root = toolstest::copyExampleSite();
  toolstest::StepClock clock;
  toolstest::openShopDatabase(root, clock);
  toolstest::insertProductForSale(root);
  return root;
}

void write(const std::string& root, const std::string& relative, const std::string& content) {
  testsupport::writeFile(base::joinPath(root, relative), content);
}

// Replaces the settings line of `key` with `line`.
void replaceSetting(const std::string& root, const std::string& key, const std::string& line) {
  const std::string path = root + "/data/config/config.yaml";
  std::string text = testsupport::readFile(path);
  // The newline before the key keeps a longer key that ends in the same letters from matching, and
  // means that a setting on the first line of the file is not found. Adding 1 steps over that
  // newline; when nothing is found, npos + 1 wraps round to 0.
  const std::size_t start = text.find("\n" + key + ":") + 1;
  // A real match starts at 1 or later, so 0 can only mean that the key is absent. A failed ASSERT
  // leaves this helper alone: the calling test is marked as failed but goes on.
  ASSERT_NE(start, 0u) << key;
  // The length runs up to the newline and leaves it in place. In "a: 1\nbcc: x\n" the key bcc
  // starts at 5 and its newline is at 11, so 6 characters are replaced. On a last line without a
  // newline the length is huge, and replace() stops at the end of the text.
  text.replace(start, text.find('\n', start) - start, line);
  testsupport::writeFile(path, text);
}

TEST(CheckProgram, GoodRootReportsNothingAndExitsZero) {
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {goodRoot()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out, kAllGood);
}

// One way to damage a good root, with the report it must lead to.
struct Breakage {
  const char* name;
  // Gets the root that goodRoot() made and changes it in place.
  std::function<void(const std::string& root)> apply;
  const char* reportedPath;  // relative to the root; with ":line" where there is one
  // A piece of the message, looked for anywhere in the output.
  const char* cause;
  int exitCode = 1;  // 0 for what the site passes over without failing
};

// Each row is run on its own, and most are also applied together, in this order, to one root.
// There a later row that writes the same file wins, and the rows that edit single settings must
// come before the one that overwrites the settings file. The names become test names with all but
// letters and digits dropped, so they must still differ after that; two of them are also matched
// by text further down.
const Breakage kBreakages[] = {
    {"missing info.json",
     [](const std::string& root) { fs::remove(root + "/data/albums/2016_Rood_Licht/info.json"); },
     "data/albums/2016_Rood_Licht/info.json: warning", "no such file", 0},
    {"lyric entry is a folder",
     [](const std::string& root) { fs::create_directory(root + "/data/albums/2019_Zout_En_Zoet/09_Map.lyric"); },
     "data/albums/2019_Zout_En_Zoet/09_Map.lyric: warning", "cannot be read", 0},
    {"lyric file that is a link to the settings",
     [](const std::string& root) {
       // The target exists and can be read, so the warning must come from the entry being a link,
       // not from a failed read.
       fs::create_symlink(root + "/data/config/config.yaml", root + "/data/albums/2016_Rood_Licht/09_Geheim.lyric");
     },
     "data/albums/2016_Rood_Licht/09_Geheim.lyric: warning", "symbolic link is never followed", 0},
    {"album folder that is a link",
     [](const std::string& root) { fs::create_directory_symlink("/etc", root + "/data/albums/2020_Etc"); },
     "data/albums/2020_Etc: warning", "symbolic link is never followed", 0},
    {"tour record with a wrong field count",
     [](const std::string& root) {
       write(root, "data/solamira_tour.csv", "date;city;venue;link;flags\n2035-09-14;Hoorn;Zaal;;\n \n");
     },
     "data/solamira_tour.csv:3: warning", "wrong number of fields", 0},
    {"tour record with a bare quote",
     [](const std::string& root) {
       // The date takes columns 1 to 10, the city 12 to 16, and "De " starts at 18, which puts the
       // quote at column 21.
       write(root, "data/solamira_tour.csv", "date;city;venue;link;flags\n2035-09-14;Hoorn;De \"Zaal;;\n");
     },
     "data/solamira_tour.csv:2: warning", "column 21: bare quote", 0},
    {"tour record with commas for semicolons",
     [](const std::string& root) {
       // Without a semicolon the whole line is one field, hence the "1 found" in the message.
       write(root, "data/solamira_tour.csv", "date;city;venue;link;flags\n2035-09-14,Hoorn,Zaal,,\n");
     },
     "data/solamira_tour.csv:2: warning", "1 found); a comma where a semicolon belongs?", 0},
    {"tour date written out",
     [](const std::string& root) {
       // The field count is right here, so the date alone is at issue, and the report must offer
       // it rewritten: 14 december 2035 becomes 2035-12-14.
       write(root, "data/solamira_tour.csv", "date;city;venue;link;flags\n14 december 2035;Hoorn;Zaal;;\n");
     },
     "data/solamira_tour.csv:2: warning", "not written as YYYY-MM-DD; write it as 2035-12-14", 0},
    {"lyric file saved in Latin-1",
     [](const std::string& root) { write(root, "data/albums/2016_Rood_Licht/08_Caf\xC3\xA9.lyric", "Caf\xE9 op de hoek"); },
     "data/albums/2016_Rood_Licht/08_Caf\xC3\xA9.lyric: warning", "not UTF-8; read as Windows-1252", 0},
    {"lost brace of a template call",
     [](const std::string& root) {
       std::string page = testsupport::readFile(root + "/templates/index.html");
       // Turns the two opening braces into one, so the page still loads but shows the call as
       // plain text; only looking at the rendered page can tell. If the page has no such call,
       // find() gives npos and replace() throws std::out_of_range.
       page.replace(page.find("{{template \"head\"}}"), 2, "{");
       write(root, "templates/index.html", page);
     },
     "templates/index.html: warning", "the home page shows template text as text: \"{template \"head\"}}", 0},
    {"page template that does not parse",
     [](const std::string& root) { write(root, "templates/albums.html", "{{if .albums}}open"); },
     "templates: problem", "albums.html"},
    {"page template calling an unknown function",
     [](const std::string& root) { write(root, "templates/albums.html", "{{nothere .albums}}"); },
     "templates: problem", "no function is named \"nothere\""},
    {"missing page template",
     [](const std::string& root) { fs::remove(root + "/templates/song.html"); },
     "templates/song.html: problem", "the song pages would fail"},
    {"mail template that does not parse",
     [](const std::string& root) { write(root, "templates/preorder.email", "{{.preOrder.Name"); },
     "templates/preorder.email: problem", "mail template does not load"},
    {"mail template using a page function",
     [](const std::string& root) { write(root, "templates/preorder.email", "{{formatMoney 5}}"); },
     "templates/preorder.email: problem", "no function is named \"formatMoney\""},
    {"page template naming a field songs lack",
     [](const std::string& root) { write(root, "templates/song.html", "<h1>{{.song.Titel}}</h1>"); },
     "templates/song.html: problem", "song.html:1:7: in template \"song.html\": Song has no field Titel"},
    {"mail template naming a field orders lack",
     [](const std::string& root) { write(root, "templates/preorder.email", "Beste {{.preOrder.Nmae}},"); },
     "templates/preorder.email: problem", "PreOrder has no field Nmae"},
    {"shipping mail template naming a field orders lack",
     [](const std::string& root) { write(root, "templates/shipped.email", "Beste {{.preOrder.Nmae}},"); },
     "templates/shipped.email: problem", "PreOrder has no field Nmae; every mail telling a buyer the order was "
                                         "shipped would be cut short there"},
    {"shipping mail template missing",
     [](const std::string& root) { fs::remove(root + "/templates/shipped.email"); },
     "templates/shipped.email: problem", "every mail telling a buyer the order was shipped would fail"},
    {"product image missing under static",
     [](const std::string& root) { toolstest::execSql(root, "UPDATE products SET image = '/static/cd.jpg'"); },
     "data/db/data.db: warning", "static/cd.jpg is missing", 0},
    {"misspelt payments token key",
     [](const std::string& root) { replaceSetting(root, "mollie_token", "mollie_tokn: test_x"); },
     "data/config/config.yaml: problem", "did you mean mollie_token?"},
    {"bcc with a display name",
     [](const std::string& root) { replaceSetting(root, "bcc", "bcc: Beheer <admin@example.org>"); },
     "data/config/config.yaml:", "bcc: \"Beheer <admin@example.org>\" is not a bare address"},
    {"lyric file without a track number",
     [](const std::string& root) { write(root, "data/albums/2016_Rood_Licht/Nieuw_Lied.lyric", "la"); },
     "data/albums/2016_Rood_Licht/Nieuw_Lied.lyric: warning", "reads as track \"Nieuw\" titled \"Lied\"", 0},
    {"two lyric files for one song",
     [](const std::string& root) { write(root, "data/albums/2016_Rood_Licht/07_Zonder_jou.lyric", "la"); },
     "data/albums/2016_Rood_Licht/07_Zonder_jou.lyric: warning",
     "03_Zonder_Jou.lyric and 07_Zonder_jou.lyric share the address \"zonder-jou\"", 0},
    {"plain file among the albums",
     [](const std::string& root) { write(root, "data/albums/notes.txt", "nothing"); },
     "data/albums/notes.txt: warning", "not an album folder", 0},
    {"settings that do not parse",
     [](const std::string& root) { write(root, "data/config/config.yaml", "mail_port: vijf\n"); },
     "data/config/config.yaml: problem", "mail_port must be an integer"},
    {"settings file missing",
     [](const std::string& root) { fs::remove(root + "/data/config/config.yaml"); },
     "data/config/config.yaml: problem", "cannot be read"},
    {"socket folder missing", [](const std::string& root) { fs::remove_all(root + "/run"); },
     "run: problem", "folder for the socket is missing"},
    {"database folder missing", [](const std::string& root) { fs::remove_all(root + "/data/db"); },
     "data/db: problem", "database folder is missing"},
    {"database file that is not a database",
     [](const std::string& root) { write(root, "data/db/data.db", std::string(4096, 'x')); },
     "data/db/data.db: problem", "cannot be read"},
    {"column of the wrong declared type",
     [](const std::string& root) {
       // The migrated database of goodRoot() has to go first, so that the statement below makes
       // its table in a new file.
       fs::remove(root + "/data/db/data.db");
       // The table declares product_id as text, and the expected cause names that column.
       toolstest::execSql(root, "CREATE TABLE \"items\" (\"id\" integer primary key autoincrement, "
                                "\"created_at\" datetime, \"updated_at\" datetime, \"deleted_at\" "
                                "datetime, \"product_id\" text, \"pre_order_id\" blob)");
     },
     "data/db/data.db: problem", "items.product_id is declared"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Breakage. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Breakage& breakage, std::ostream* out) { *out << breakage.name; }

// Empty, as it only ties the tests below to their parameter type.
class CheckProgramBroken : public ::testing::TestWithParam<Breakage> {};

// Damages a fresh root in one way and checks the exit status, the place, the cause and the closing
// verdict.
TEST_P(CheckProgramBroken, ReportsTheFaultWithItsPathAndExitStatus) {
  const Breakage& breakage = GetParam();
  const std::string root = goodRoot();
  breakage.apply(root);
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {root});
  EXPECT_EQ(run.exitCode, breakage.exitCode) << run.out;
  // reportedPath mostly goes on past the path with ": warning" or ": problem", so this checks the
  // severity as well. The row for bcc stops at the colon, because a line number comes next.
  const std::string expectedPlace = root + "/" + breakage.reportedPath;
  EXPECT_THAT(run.out, HasSubstr(expectedPlace));
  EXPECT_THAT(run.out, HasSubstr(breakage.cause));
  if (breakage.exitCode == 0) {
    // No newline is asked for at the end, since a warning may add a clause to this verdict, such
    // as that content would be left out.
    EXPECT_THAT(run.out, HasSubstr(": the server would start and serve every page"));
  } else {
    // A problem either keeps the server from starting or breaks something once it runs; the table
    // does not say which, so both verdicts pass.
    EXPECT_THAT(run.out, ::testing::AnyOf(HasSubstr(": the server would not start\n"),
                                          HasSubstr(": the server would start, but a page, mail or payment "
                                                    "would fail")));
  }
}

// The last argument makes each test's name from its row.
INSTANTIATE_TEST_SUITE_P(EachBreakage, CheckProgramBroken, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             // GoogleTest refuses names with spaces or dots, so "missing
                             // info.json" becomes missinginfojson. The cast is needed because
                             // isalnum is undefined for negative values, which a plain char can
                             // hold.
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Shows that one finding does not hide the others. The rows share one root, so the report reflects
// the state that the last write to each file left behind.
TEST(CheckProgram, ReportsEveryFaultWhenSeveralAreBrokenAtOnce) {
  const std::string root = goodRoot();
  for (const Breakage& breakage : kBreakages) {
    // Leaves out the rows that touch the database file or its folder, so the database stays as
    // goodRoot() made it.
    if (std::string_view(breakage.reportedPath).starts_with("data/db")) continue;
    // This row gives a problem of its own, which would raise the count checked below.
    if (std::string_view(breakage.name) == "socket folder missing") continue;
    // Applied, this would delete the settings file that the row before it filled with a bad
    // mail_port.
    if (std::string_view(breakage.name).starts_with("settings file missing")) continue;
    breakage.apply(root);
  }
  // A later row replaced the unclosed tag with a mail that loads but names an unknown field, so
  // the text that does not load is put back.
  write(root, "templates/preorder.email", "{{.preOrder.Name");
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {root});
  EXPECT_EQ(run.exitCode, 1);
  for (const char* path :
       {"data/albums/2016_Rood_Licht/info.json: warning",
        "data/albums/2019_Zout_En_Zoet/09_Map.lyric: warning", "data/solamira_tour.csv:2: warning",
        "templates: problem", "templates/preorder.email: problem", "templates/shipped.email: problem",
        "data/config/config.yaml: problem", "data/albums/2016_Rood_Licht/09_Geheim.lyric: warning",
        "data/albums/2020_Etc: warning"}) {
    EXPECT_THAT(run.out, HasSubstr(root + "/" + path)) << run.out;
  }
  // The four are the page templates taken together, the two mail templates and the settings file;
  // the rest of the list above are warnings.
  EXPECT_THAT(run.out, HasSubstr("4 problems"));
  EXPECT_THAT(run.out, HasSubstr(": the server would not start\n"));
}

// Starts from the bare copy of the site, without the database that goodRoot() adds.
TEST(CheckProgram, MissingDatabaseIsANoteAndStaysMissing) {
  const std::string root = toolstest::copyExampleSite();
  const std::string database = root + "/data/db/data.db";
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {root});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr(database + ": note: the database file does not exist yet"));
  // The check must only look: opening a missing database in SQLite's default mode would create the
  // file.
  EXPECT_FALSE(fs::exists(database));
  // Nor may it leave a socket behind, as a started server would.
  EXPECT_FALSE(fs::exists(root + "/run/mirel.sock"));
}

TEST(CheckProgram, MigrationWorkIsNotedAndTheFileIsLeftUnchanged) {
  const std::string root = toolstest::copyExampleSite();
  // One old table without its image column, and no other tables, gives the check a missing column,
  // missing tables and a missing index to note at once.
  toolstest::execSql(root, "CREATE TABLE \"products\" (\"id\" integer primary key autoincrement, "
                           "\"created_at\" datetime, \"updated_at\" datetime, \"deleted_at\" datetime, "
                           "\"name\" varchar(255), \"description\" varchar(255), \"price\" integer)");
  const std::string database = root + "/data/db/data.db";
  // Read before the run, so that the comparison afterwards covers every byte of the file.
  const std::string before = testsupport::readFile(database);
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {root});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr("note: table products lacks column image; the server adds it"));
  EXPECT_THAT(run.out, HasSubstr("note: table pre_orders is missing; the server creates it"));
  EXPECT_THAT(run.out, HasSubstr("note: index idx_products_deleted_at is missing"));
  EXPECT_EQ(testsupport::readFile(database), before);
  // SQLite puts its journal, write-ahead log and shared memory in files beside the database under
  // these endings, so a clean database file alone would not show that nothing was written.
  for (const char* companion : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(database + companion));
}

// Covers content the site would pass over without a failure. The four files hold six slips, and
// each must get a warning of its own.
TEST(CheckProgram, SilentSlipsAreWarningsWithTheirLineAndExitZero) {
  const std::string root = goodRoot();
  // The comma before the closing brace makes this invalid JSON.
  write(root, "data/albums/2016_Rood_Licht/info.json", "{\"Name\": \"Rood Licht\",}");
  // This file is valid JSON with two slips: a misspelt member and a link whose value is a number.
  write(root, "data/albums/2023_Sola_Mira/info.json", "{\"Nmae\": \"Sola\", \"Links\": {\"Web\": 5}}");
  write(root, "data/solamira_tour.csv",
        "date;city;venue;link;flags\n2035-09-31;Hoorn;Zaal;;\n2035-10-01;Ede;Zaal;;tryout, sold out\n");
  write(root, "data/albums/notes.txt", "nothing");
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {root});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr(root + "/data/albums/2016_Rood_Licht/info.json: warning: not valid JSON"));
  EXPECT_THAT(run.out, HasSubstr(root + "/data/albums/2023_Sola_Mira/info.json: warning: member \"Nmae\""));
  EXPECT_THAT(run.out, HasSubstr("warning: link \"Web\" is a number"));
  EXPECT_THAT(run.out, HasSubstr(root + "/data/solamira_tour.csv:2: warning: date \""));
  // Flags are split at the comma and keep their spaces, so "tryout, sold out" gives "tryout" and "
  // sold out"; the quotes in the message make the leading space visible.
  EXPECT_THAT(run.out, HasSubstr(root + "/data/solamira_tour.csv:3: warning: unknown flag \" sold out\""));
  EXPECT_THAT(run.out, HasSubstr(root + "/data/albums/notes.txt: warning: not an album folder"));
  // The total counts all six, while the closing clause counts a single one as leaving content out.
  EXPECT_THAT(run.out, HasSubstr("0 problems, 6 warnings, 0 notes: the server would start and serve every page "
                                 "but would leave content out (1 warning)\n"));
}

TEST(CheckProgram, NoRootFolderIsOneProblem) {
  // The parent is made fresh, so the path below it is sure not to exist.
  const std::string parent = testsupport::makeTempDir("check");
  const std::string missing = parent + "/nothing";
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {missing});
  // Cleared before the checks, which need only the captured output and the path's text.
  fs::remove_all(parent);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  // Compared as a whole, so a missing root must end the check there, without further reports on
  // each folder inside it. It also pins the singular "1 problem".
  EXPECT_EQ(run.out, missing + ": problem: no application root folder here; give the root folder as the "
                               "argument (mirel-check ROOT)\n"
                               "1 problem, 0 warnings, 0 notes: the server would not start\n");
}

TEST(CheckProgram, ConfirmationMailsUnsentForOverAnHourAreAWarning) {
  const std::string root = goodRoot();
  // Of the four mails, two count: those of 2020 and of two hours ago, both unsent. The one of 50
  // minutes ago is still within the hour, with ten minutes to spare for a slow run, and the last
  // has a sent_at. All four name payment 1, so the count goes by mail and not by distinct payment.
  toolstest::execSql(root,
                     "INSERT INTO mollie_payments (mollie_payment_id, status) VALUES ('tr_1', 'paid');"
                     "INSERT INTO confirmation_mails (created_at, payment_id, attempts) VALUES "
                     "('2020-01-01 00:00:00+00:00', 1, 9), "
                     "(strftime('%Y-%m-%d %H:%M:%f+00:00', 'now', '-50 minutes'), 1, 2), "
                     "(strftime('%Y-%m-%d %H:%M:%f+00:00', 'now', '-2 hours'), 1, 5);"
                     "INSERT INTO confirmation_mails (created_at, payment_id, sent_at) VALUES "
                     "('2020-01-01 00:00:00+00:00', 1, '2020-01-01 00:00:01+00:00')");
  const toolstest::ToolRun run = toolstest::runTool("mirel-check", {root});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_THAT(run.out, HasSubstr("data/db/data.db: warning: 2 paid order(s) have waited more than an hour "
                                 "for their confirmation mail"));
}

TEST(CheckProgram, BadUsageExitsTwo) {
  // An unknown option and a second root: both must be turned down as bad usage, with an exit
  // status apart from the 1 that stands for problems found.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--verbose"}, std::vector<std::string>{"/a", "/b"}}) {
    const toolstest::ToolRun run = toolstest::runTool("mirel-check", args);
    EXPECT_EQ(run.exitCode, 2) << args.front();
    EXPECT_THAT(run.err, HasSubstr("usage: mirel-check [ROOT]"));
    // The usage text goes to the error stream alone, so whoever reads the report from standard
    // output gets nothing.
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
