#include "events/tour_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_root.hpp"

namespace {

constexpr std::string_view kHeader = "date;city;venue;link;flags\n";

// Fault lines as the file's owner sees them, collected from any thread.
class LogRecord {
 public:
  events::TourFile::LogSink sink() {
    return [this](std::string_view line) {
      const std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

std::vector<std::string> towns(const events::TourSnapshot& snapshot) {
  std::vector<std::string> result;
  for (const events::Event& show : snapshot.shows) result.push_back(show.City);
  return result;
}

using LineParts = std::vector<std::string>;  // parts one log line must contain

struct Step {
  const char* what;
  std::optional<std::string> content;  // nullopt: the file is removed
  std::vector<std::string> towns;      // what the home page gets afterwards
  std::vector<LineParts> logged;       // the new log lines, in order
  bool newVersion;
};

bool contains(const std::string& line, const LineParts& parts) {
  for (const std::string& part : parts) {
    if (line.find(part) == std::string::npos) return false;
  }
  return true;
}

// The file goes through the edits an operator makes by hand. Every content
// differs in size from the one before, so each edit is a change of identity even
// within one tick of the file system's clock.
TEST(TourFile, FollowsEditsKeepsTheLastGoodTourAndLogsEachFaultOnce) {
  const std::string good = std::string(kHeader) + "2030-01-01;Ede;Zaal;;\n2030-02-01;Epe;Kerk;;\n";
  const Step steps[] = {
      {"missing before the first read", std::nullopt, {},
       {{"open ", "solamira_tour.csv: no such file or directory", "no shows until it can be read"}},
       false},
      {"a good file", good, {"Ede", "Epe"}, {}, true},
      {"a comma lost on one line",
       std::string(kHeader) + "2030-01-01;Ede;Zaal;\n2030-02-01;Epe;Kerk;;\n", {"Epe"},
       {{"solamira_tour.csv: line 2: wrong number of fields (5 expected, 4 found); the record is "
         "left out"}},
       true},
      {"fixed again", good + "\n", {"Ede", "Epe"}, {}, true},
      {"removed", std::nullopt, {"Ede", "Epe"},
       {{"no such file or directory", "keeps the shows read before"}}, false},
      {"nothing readable", std::string("\"date;city\n"), {"Ede", "Epe"},
       {{"line 1, column 1: quoted field is never closed"},
        {"no record could be read", "keeps the shows read before"}},
       false},
      {"emptied on purpose", std::string(), {}, {}, true},
      {"a header only", std::string(kHeader), {}, {}, true},
      {"commas for semicolons", std::string(kHeader) + "2030-01-01,Ede,Zaal,,\n2030-02-01;Epe;Kerk;;\n",
       {"Epe"},
       {{"line 2: wrong number of fields (5 expected, 1 found); a comma where a semicolon belongs?"}},
       true},
      {"saved by an editor on Windows in Latin-1",
       "\xEF\xBB\xBF" "date;city;venue;link;flags\r\n2030-01-01;Caf\xE9;Zaal;;\r\n", {"Caf\xC3\xA9"},
       {{"solamira_tour.csv: not UTF-8; read as Windows-1252"}}, true},
  };
  const testsupport::TempRoot root;
  const std::string path = root.file("data/solamira_tour.csv");
  LogRecord log;
  const events::TourFile tour(path, log.sink());
  std::uint64_t version = 0;
  for (const Step& step : steps) {
    if (step.content) {
      testsupport::writeFile(path, *step.content);
    } else {
      std::filesystem::remove(path);
    }
    const auto first = tour.current();
    const auto again = tour.current();
    EXPECT_EQ(first, again) << step.what << ": an unchanged file is not read again";
    EXPECT_EQ(towns(*first), step.towns) << step.what;
    EXPECT_EQ(first->version != version, step.newVersion) << step.what;
    version = first->version;
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), step.logged.size()) << step.what << ": " << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(contains(lines[i], step.logged[i])) << step.what << ": " << lines[i];
    }
  }
  std::filesystem::remove_all(root.path);
}

// Many request threads look at once while the file changes under them: each
// sees a whole reading, versions never go back, and each faulty reading is
// logged once however many threads met it.
TEST(TourFile, ManyThreadsSeeWholeReadingsAndOneLogLinePerChange) {
  constexpr int kThreads = 8;
  constexpr int kEdits = 20;
  const testsupport::TempRoot root;
  const std::string path = root.file("data/solamira_tour.csv");
  LogRecord log;
  const events::TourFile tour(path, log.sink());
  // Edit i holds i + 1 good shows and one faulty record; sizes grow with i.
  auto edit = [](int i) {
    std::string text(kHeader);
    for (int show = 0; show <= i; ++show) text += "2030-01-01;Ede;Zaal;;\n";
    return text + "2030-01-02;Epe;Ke\"rk;;\n";
  };
  // Saved the way editors save: a new file renamed over the old one.
  auto save = [&](int i) {
    testsupport::writeFile(path + ".new", edit(i));
    std::filesystem::rename(path + ".new", path);
  };
  save(0);
  ASSERT_EQ(tour.current()->shows.size(), 1u);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t) {
    readers.emplace_back([&] {
      std::uint64_t last = 0;
      while (!done.load()) {
        const auto snapshot = tour.current();
        if (snapshot->version < last || (snapshot->version != 0 && snapshot->shows.empty())) ++torn;
        for (const events::Event& show : snapshot->shows) {
          if (show.City != "Ede") ++torn;
        }
        last = snapshot->version;
      }
    });
  }
  for (int i = 1; i < kEdits; ++i) {
    save(i);
    // Wait until the edit was read, so that every edit is one reading.
    while (tour.current()->shows.size() != static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  const std::vector<std::string> lines = log.take();
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kEdits)) << testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("bare quote in unquoted field; the record is left out"), std::string::npos)
        << line;
  }
  std::filesystem::remove_all(root.path);
}

}  // namespace
