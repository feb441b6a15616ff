// One whole order as the ordering page stores it: the copies taken off the
// stock, the pre-order with its number and items (3 or 100 copies) in one
// transaction, the reload with items and product, the payment row. Reported as
// orders per second on a database file in a fresh temporary folder, statement
// log off; the provider is taken to answer at once, so no time goes to it.
// The orders rows run the same transactions on bare SQLite first (one
// connection per buyer), then through the store, 1 and 16 buyers at once.
// The race: 200 buyers on their own threads for the last 10 copies.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "orders/statements.hpp"

namespace {

std::string makeRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orders-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  std::filesystem::create_directories(pattern + "/data/db");
  return pattern;
}

void placeOrder(orders::Store& store, int n, std::int64_t copies) {
  orders::PreOrder order;
  order.Name = "Anna de Vries";
  order.Email = "anna@example.nl";
  order.Address = "Dorpsstraat 1";
  order.Postcode = "1234 AB";
  order.City = "Utrecht";
  // A bench on a store that does not keep its orders would measure nothing.
  orders::Result<orders::Reservation> placed = orders::insertOrderWithItems(store, order, copies);
  if (!placed || !placed.value().granted || !orders::loadOrderWithItems(store, order)) {
    throw std::runtime_error("the bench's order could not be stored");
  }
  orders::MolliePayment payment;
  payment.MolliePaymentID = "tr_" + std::to_string(n);
  payment.Amount = copies * 1500 + 250;
  payment.Status = "open";
  payment.PreOrderID = order.ID;
  if (!orders::insertPayment(store, payment)) throw std::runtime_error("the bench's payment could not be stored");
}

struct BenchStore {
  std::string root;
  std::shared_ptr<orders::Store> store;
};

BenchStore openStore() {
  BenchStore out{makeRoot(), nullptr};
  if (out.root.empty()) return out;
  orders::StoreOptions quiet;
  quiet.statementSink = nullptr;
  out.store = orders::GetDB(out.root, quiet);
  // The CD on sale, with more copies than any run orders.
  SQLite::Database database(out.root + "/data/db/data.db", SQLite::OPEN_READWRITE);
  database.exec("INSERT INTO products (id, name, price, stock) VALUES (2, 'CD', 1500, 1000000000)");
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

// The same transactions on bare SQLite: what the store adds is the rest.
void bareOrder(SQLite::Database& database, int n, std::int64_t copies) {
  const std::string id = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + n);
  {
    SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement take(database,
                           "UPDATE products SET stock = stock - ? WHERE deleted_at IS NULL AND id = 2 "
                           "AND (stock IS NULL OR stock >= ?)");
    take.bind(1, copies);
    take.bind(2, copies);
    if (take.exec() != 1) throw std::runtime_error("the bare bench ran out of copies");
    SQLite::Statement last(database, "SELECT max(number) FROM pre_orders");
    last.executeStep();
    SQLite::Statement order(database,
                            "INSERT INTO pre_orders (id, created_at, updated_at, name, email, address, "
                            "postcode, city, status, number, reserved) VALUES (?, '2026-12-31 00:00:00', "
                            "'2026-12-31 00:00:00', 'Anna de Vries', 'anna@example.nl', 'Dorpsstraat 1', "
                            "'1234 AB', 'Utrecht', '', ?, ?)");
    order.bind(1, id);
    order.bind(2, last.getColumn(0).getInt64() + 1);
    order.bind(3, copies);
    order.exec();
    SQLite::Statement item(database,
                           "INSERT INTO items (created_at, updated_at, product_id, pre_order_id) VALUES "
                           "('2026-12-31 00:00:00', '2026-12-31 00:00:00', 2, ?)");
    for (std::int64_t c = 0; c < copies; ++c) {
      item.bind(1, id);
      item.exec();
      item.reset();
    }
    transaction.commit();
  }
  SQLite::Statement reload(database,
                           "SELECT * FROM pre_orders WHERE deleted_at IS NULL AND id = ?");
  reload.bind(1, id);
  while (reload.executeStep()) {
  }
  SQLite::Statement items(database, "SELECT * FROM items WHERE deleted_at IS NULL AND pre_order_id IN (?)");
  items.bind(1, id);
  while (items.executeStep()) {
  }
  SQLite::Statement product(database, "SELECT * FROM products WHERE deleted_at IS NULL AND id IN (2)");
  while (product.executeStep()) {
  }
  SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
  SQLite::Statement payment(database,
                            "INSERT INTO mollie_payments (created_at, updated_at, mollie_payment_id, "
                            "amount, status, pre_order_id) VALUES ('2026-12-31 00:00:00', "
                            "'2026-12-31 00:00:00', ?, 4750, 'open', ?)");
  payment.bind(1, "tr_" + std::to_string(n));
  payment.bind(2, id);
  payment.exec();
  transaction.commit();
}

void ordersBareSqlite(benchmark::State& state) {
  if (state.thread_index() == 0) shared = openStore();
  // Opened in the loop: the store is set up by thread 0 only before the loop's start barrier.
  std::optional<SQLite::Database> database;
  int n = state.thread_index() * 1000000;
  for (auto _ : state) {
    if (!database) {
      database.emplace(shared.root + "/data/db/data.db", SQLite::OPEN_READWRITE);
      database->setBusyTimeout(60000);
    }
    bareOrder(*database, n++, 3);
  }
  state.counters["orders/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) closeStore(shared);
}
BENCHMARK(ordersBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(16);

// The store's orders, 3 copies each, for the ratio to the bare row above.
void ordersThroughTheStore(benchmark::State& state) {
  if (state.thread_index() == 0) shared = openStore();
  int n = state.thread_index() * 1000000;
  for (auto _ : state) placeOrder(*shared.store, n++, 3);
  state.counters["orders/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  if (state.thread_index() == 0) closeStore(shared);
}
BENCHMARK(ordersThroughTheStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(16);

// 200 buyers, each on a thread of its own, for the last 10 copies: the time of
// the whole race, set-up of the threads included; exactly 10 must be sold.
void raceOf200ForTen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchStore bench = openStore();
    SQLite::Database(bench.root + "/data/db/data.db", SQLite::OPEN_READWRITE)
        .exec("UPDATE products SET stock = 10");
    std::atomic<int> sold{0};
    state.ResumeTiming();
    std::vector<std::thread> buyers;
    for (int i = 0; i < 200; ++i) {
      buyers.emplace_back([&] {
        orders::PreOrder order;
        orders::Result<orders::Reservation> placed = orders::insertOrderWithItems(*bench.store, order, 1);
        if (placed && placed.value().granted) ++sold;
      });
    }
    for (std::thread& buyer : buyers) buyer.join();
    state.PauseTiming();
    if (sold.load() != 10) throw std::runtime_error("the race sold another number than 10");
    closeStore(bench);
    state.ResumeTiming();
  }
}
BENCHMARK(raceOf200ForTen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
