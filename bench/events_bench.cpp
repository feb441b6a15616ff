// The home page asks the tour file for its shows on every request: these measure
// the reader alone, a full parse, and the request's share (one look at an
// unchanged file plus picking the coming shows) on a file of the expected size.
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
#include "events/tour_file.hpp"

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
    for (events::CsvRead read = reader.read(fields); read && read.value(); read = reader.read(fields)) {
      ++records;
    }
    benchmark::DoNotOptimize(records);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CsvReadTourFile);

void BM_ParseTour(benchmark::State& state) {
  const std::string text = tourText();
  for (auto _ : state) benchmark::DoNotOptimize(events::parseTour(text));
}
BENCHMARK(BM_ParseTour);

void BM_TourFileUnchanged(benchmark::State& state) {
  char root[] = "/tmp/mirel-events-bench-XXXXXX";
  if (::mkdtemp(root) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string file = std::string(root) + "/solamira_tour.csv";
  if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
    const std::string text = tourText();
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  const events::TourFile tour(file);
  const auto now = std::chrono::system_clock::now();
  const bool pickShows = state.range(0) != 0;
  for (auto _ : state) {
    const auto snapshot = tour.current();
    if (pickShows) benchmark::DoNotOptimize(events::comingShows(snapshot->shows, now));
    benchmark::DoNotOptimize(snapshot.get());
  }
  std::remove(file.c_str());
  ::rmdir(root);
}
// Argument 0: the look alone; 1: plus picking the coming shows, as the home page does.
BENCHMARK(BM_TourFileUnchanged)->Arg(0)->Arg(1)->ThreadRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
