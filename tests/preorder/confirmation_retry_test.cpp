/*
 * Checks that the retry loop can be stopped twice and woken after its stop.
 */
#include "preorder/confirmation_retry.hpp"

#include <gtest/gtest.h>

#include "orders/store.hpp"
#include "support/temp_root.hpp"

namespace {

TEST(ConfirmationRetry, StopEndsTheLoopSoThatTheStoreMayClose) {
  testsupport::TempRoot root;
  orders::StoreOptions quiet;
  quiet.statementSink = nullptr;
  std::unique_ptr<orders::Store> store = orders::GetDB(root.path, quiet);
  // Declared after the store it refers to, so it is destroyed first.
  preorder::ConfirmationRetry loop(*store, {}, root.path, base::systemClock());
  loop.start();
  loop.wake();
  EXPECT_TRUE(loop.stop());
  EXPECT_TRUE(loop.stop());
  loop.wake();
}

}  // namespace
