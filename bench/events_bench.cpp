// The home page reads and parses the tour file on every request: these measure
// the reader alone and the whole getEvents on a file of the expected size.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "events/csv_reader.hpp"
#include "events/tour.hpp"

namespace {

constexpr int kShows = 40;  // a season's worth of shows: what the file holds in practice

std::string tourText() {
  std::string text = "date;city;venue;link;flags\n";
  for (int i = 0; i < kShows; ++i) {
    text += fmt::format("2031-{:02}-{:02};Stad {};\"Schouwburg; zaal {}\";https://t.example/{};{}\n",
                        i % 12 + 1, i % 28 + 1, i, i % 3, i, i % 4 == 0 ? "XL, uitverkocht" : "");
  }
  return text;
}

void BM_CsvReadTourFile(benchmark::State& state) {
  const std::string text = tourText();
  std::vector<std::string> fields;
  for (auto _ : state) {
    events::CsvReader reader(text);
    std::size_t records = 0;
    while (reader.read(fields) == events::CsvStatus::kRecord) ++records;
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CsvReadTourFile);

void BM_GetEvents(benchmark::State& state) {
  char root[] = "/tmp/mirel-events-bench-XXXXXX";
  if (::mkdtemp(root) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string dataDir = std::string(root) + "/data";
  const std::string file = dataDir + "/solamira_tour.csv";
  ::mkdir(dataDir.c_str(), 0700);
  if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
    const std::string text = tourText();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  const auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(events::getEvents(root, "solamira", now));
  }
  std::remove(file.c_str());
  ::rmdir(dataDir.c_str());
  ::rmdir(root);
}
BENCHMARK(BM_GetEvents);

}  // namespace

BENCHMARK_MAIN();
