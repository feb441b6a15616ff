/*
 * Ties a token to at most one pre-order, so that a repeated submission can be recognised. A row
 * begins as a claim with pre_order_id NULL; bindOrderToken fills in the order, while
 * releaseOrderToken deletes a claim that has none. migrateOrderTokens must have created the table
 * before the other calls can work.
 */
#include "db/order_tokens.hpp"

#include <SQLiteCpp/Statement.h>

#include "db/session.hpp"

namespace db {
namespace {

// The primary key on token is what the ON CONFLICT clause of claimOrderToken relies on.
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
  Result<std::int64_t> out;
  out.error = session.writeTransaction([&]() -> Error {
    Result<std::int64_t> run = session.execute(sql, values);
    // The count is kept even if the COMMIT then fails, so callers must look at the error before
    // the value.
    out.value = run.value;
    return run.error;
  });
  return out;
}

}  // namespace

void migrateOrderTokens(Store& store, std::source_location where) {
  withSession(store, where, [](Session& session) {
    // A failed CREATE TABLE is logged by the session and not reported to the caller.
    if (!tableExists(session)) write(session, kCreateTable, {});
  });
}

Result<bool> claimOrderToken(Store& store, std::string_view token, std::source_location where) {
  return withSession(store, where, [&](Session& session) -> Result<bool> {
    auto [changed, error] = write(
        session, "INSERT INTO order_tokens (token, created_at) VALUES (?, ?) ON CONFLICT (token) DO NOTHING",
        {std::string(token), session.now()});
    // The first claim of a token inserts one row and gives true; a second one hits the conflict,
    // changes 0 rows and gives false without an error.
    return {changed == 1, error};
  });
}

Error bindOrderToken(Store& store, std::string_view token, const base::Uuid& orderId,
                     std::source_location where) {
  return withSession(store, where, [&](Session& session) {
    // An unknown token changes no row and still counts as success; a token already bound takes the
    // new order id.
    return write(session, "UPDATE order_tokens SET pre_order_id = ? WHERE token = ?",
                 {orderId, std::string(token)})
        .error;
  });
}

Result<std::optional<base::Uuid>> orderOfToken(Store& store, std::string_view token,
                                               std::source_location where) {
  return withSession(store, where, [&](Session& session) {
    Result<std::optional<base::Uuid>> out;
    // No row leaves the value empty without an error, so an unknown token and one claimed but not
    // yet bound look the same. Text that Uuid::parse rejects, such as upper-case digits, is an
    // error instead.
    out.error = session.query(
        "SELECT pre_order_id FROM order_tokens WHERE token = ? AND pre_order_id IS NOT NULL",
        {std::string(token)}, [&](SQLite::Statement& row) -> Error {
          out.value = base::Uuid::parse(row.getColumn(0).getString());
          if (!out.value) return Error::failure("unreadable order id in order_tokens");
          return {};
        });
    return out;
  });
}

Error releaseOrderToken(Store& store, std::string_view token, std::source_location where) {
  return withSession(store, where, [&](Session& session) {
    // The NULL test keeps a token whose order exists; deleting that row would let the same token
    // be claimed again.
    return write(session, "DELETE FROM order_tokens WHERE token = ? AND pre_order_id IS NULL",
                 {std::string(token)})
        .error;
  });
}

}  // namespace db
