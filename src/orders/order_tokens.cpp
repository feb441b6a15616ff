/*
 * Keeps one row per token, and pre_order_id holds its state: no row is free, NULL is claimed, an
 * id is bound. Claiming inserts the row, binding fills in the id, and releasing deletes the row
 * while the id is still NULL, so each step is a single statement. These changes all pass through
 * write, while orderOfToken only reads. The table must have been created before the other calls
 * can work.
 */
#include "orders/order_tokens.hpp"

#include <SQLiteCpp/Statement.h>

#include <tuple>

#include "orders/session.hpp"

namespace orders {
namespace {

// The primary key is what ON CONFLICT (token) in claimOrderToken relies on; pre_order_id must stay
// nullable, as a claim has no order yet.
constexpr char kCreateTable[] =
    "CREATE TABLE order_tokens (token text PRIMARY KEY, pre_order_id text, created_at datetime)";

// A look-up left out of the statement log, as the migration's others are.
bool tableExists(Session& session) {
  try {
    SQLite::Statement lookup(session.connection(),
                             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                             "'order_tokens'");
    return lookup.executeStep() && lookup.getColumn(0).getInt64() > 0;
  } catch (const std::exception& e) {
    session.logError(Error::failure(e.what()));
    return true;  // nothing is built on a catalogue that cannot be read
  }
}

// One write statement in a transaction of its own, so that it takes its turn
// among the store's writers; the count of changed rows.
Result<std::int64_t> write(Session& session, std::string_view sql, const Values& values) {
  std::int64_t changed = 0;
  Status written = session.writeTransaction([&]() -> Status {
    Result<std::int64_t> run = session.execute(sql, values);
    if (!run) return base::fail(run.error());
    changed = run.value();
    return {};
  });
  // A transaction can still fail after its statement ran, so the count is passed on only once the
  // whole has succeeded.
  if (!written) return base::fail(written.error());
  return changed;
}

}  // namespace

void migrateOrderTokens(Store& store, std::source_location where) {
  withSession(store, where, [](Session& session) {
    // The migration logs its failures and goes on, as the store's others do.
    if (!tableExists(session)) std::ignore = write(session, kCreateTable, {});
  });
}

Result<bool> claimOrderToken(Store& store, std::string_view token, std::source_location where) {
  return withSession(store, where, [&](Session& session) -> Result<bool> {
    // Of two claims on one token the first changes 1 row and gives true; the second hits the
    // conflict, changes 0 and gives false, not an error.
    Result<std::int64_t> changed = write(
        session, "INSERT INTO order_tokens (token, created_at) VALUES (?, ?) ON CONFLICT (token) DO NOTHING",
        {std::string(token), session.now()});
    if (!changed) return base::fail(changed.error());
    return changed.value() == 1;
  });
}

Status bindOrderToken(Store& store, std::string_view token, const base::Uuid& orderId,
                      std::source_location where) {
  return withSession(store, where, [&](Session& session) {
    return base::statusOf(write(session, "UPDATE order_tokens SET pre_order_id = ? WHERE token = ?",
                                {orderId, std::string(token)}));
  });
}

Result<std::optional<base::Uuid>> orderOfToken(Store& store, std::string_view token,
                                               std::source_location where) {
  return withSession(store, where, [&](Session& session) -> Result<std::optional<base::Uuid>> {
    std::optional<base::Uuid> order;
    // Unbound and unknown tokens both yield no row, so the callback never runs and order stays
    // nullopt.
    Status read = session.query(
        "SELECT pre_order_id FROM order_tokens WHERE token = ? AND pre_order_id IS NOT NULL",
        {std::string(token)}, [&](SQLite::Statement& row) -> Status {
          order = base::Uuid::parse(row.getColumn(0).getString());
          // An error rather than nullopt, which callers would take for a token without an order.
          if (!order) return failure("unreadable order id in order_tokens");
          return {};
        });
    if (!read) return base::fail(read.error());
    return order;
  });
}

Status releaseOrderToken(Store& store, std::string_view token, std::source_location where) {
  return withSession(store, where, [&](Session& session) {
    // The NULL condition keeps a bound token in place, so that a late release cannot open it to a
    // second order.
    return base::statusOf(write(
        session, "DELETE FROM order_tokens WHERE token = ? AND pre_order_id IS NULL",
        {std::string(token)}));
  });
}

}  // namespace orders
