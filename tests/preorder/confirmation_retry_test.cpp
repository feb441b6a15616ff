#include "preorder/confirmation_retry.hpp"

#include <gtest/gtest.h>

#include "db/store.hpp"
#include "support/temp_root.hpp"

namespace {

TEST(ConfirmationRetry, StopEndsTheLoopAndLetsGoOfTheStore) {
  testsupport::TempRoot root;
  db::StoreOptions quiet;
  quiet.statementSink = nullptr;
  std::shared_ptr<db::Store> store = db::GetDB(root.path, quiet);
  preorder::ConfirmationRetry loop(store, {}, root.path, base::systemClock());
  loop.start();
  loop.wake();
  loop.stop();
  EXPECT_EQ(store.use_count(), 1) << "the database closes with the site's own handle";
  loop.stop();
  loop.wake();
}

}  // namespace
