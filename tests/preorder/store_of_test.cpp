#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <stdexcept>

#include "preorder/shop.hpp"
#include "web/abandon.hpp"

namespace {

// A route installed without the database middleware abandons the request
// instead of reading a store that is not there; a middleware that put something
// else under the key is a programming mistake, refused as one.
TEST(StoreOf, RequestWithoutADatabaseHandleIsAbandoned) {
  const std::vector<std::function<void(web::Context&)>> setups = {
      [](web::Context&) {},
      [](web::Context& c) { c.set(std::string(preorder::kDbKey), static_cast<orders::Store*>(nullptr)); },
  };
  web::AnswerSettings settings;
  for (std::size_t i = 0; i < setups.size(); ++i) {
    web::Context context({"GET", "/preorder", "", {}, {}}, settings);
    setups[i](context);
    EXPECT_THROW(preorder::storeOf(context), web::AbandonRequest) << i;
  }
  web::Context mistaken({"GET", "/preorder", "", {}, {}}, settings);
  mistaken.set(std::string(preorder::kDbKey), std::string("database"));
  EXPECT_THROW(preorder::storeOf(mistaken), std::logic_error);
}

}  // namespace
