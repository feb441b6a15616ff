// One whole order as the ordering page stores it: the pre-order with its items
// (3 or 100 copies) in one transaction, the reload with items and product, the
// payment row. Reported as orders per second on a database file in a fresh
// temporary folder, statement log off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/shop.hpp"

namespace {

std::string makeRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "db-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  std::filesystem::create_directories(pattern + "/data/db");
  return pattern;
}

void placeOrder(db::Store& store, int n, std::int64_t copies) {
  db::PreOrder order;
  order.Name = "Anna de Vries";
  order.Email = "anna@example.nl";
  order.Address = "Dorpsstraat 1";
  order.Postcode = "1234 AB";
  order.City = "Utrecht";
  // A bench on a store that does not keep its orders would measure nothing.
  if (!db::insertOrderWithItems(store, order, copies) || !db::loadOrderWithItems(store, order)) {
    throw std::runtime_error("the bench's order could not be stored");
  }
  db::MolliePayment payment;
  payment.MolliePaymentID = "tr_" + std::to_string(n);
  payment.Amount = 250;  // shipping alone: the items refer to no stored product
  payment.Status = "open";
  payment.PreOrderID = order.ID;
  if (!db::insertPayment(store, payment)) throw std::runtime_error("the bench's payment could not be stored");
}

struct BenchStore {
  std::string root;
  std::shared_ptr<db::Store> store;
};

BenchStore openStore() {
  BenchStore out{makeRoot(), nullptr};
  if (out.root.empty()) return out;
  db::StoreOptions quiet;
  quiet.statementSink = nullptr;
  out.store = db::GetDB(out.root, quiet);
  return out;
}

void closeStore(BenchStore& bench) {
  bench.store.reset();
  std::filesystem::remove_all(bench.root);
}

// Buyers placing orders at once share one store; thread 0 sets it up before the
// loop's start barrier and removes it after.
BenchStore shared;

void wholeOrder(benchmark::State& state) {
  if (state.thread_index() == 0) shared = openStore();
  int n = state.thread_index() * 1000000;
  for (auto _ : state) placeOrder(*shared.store, n++, state.range(0));
  state.counters["orders/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) closeStore(shared);
}
BENCHMARK(wholeOrder)->Arg(3)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
