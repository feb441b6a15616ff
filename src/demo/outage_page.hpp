#pragma once
// The outage switch of the stand-in provider: GET shows whether the next
// payment will be refused and a button to make it so; POST sets it.
#include "demo/http_plumbing.hpp"
#include "demo/world.hpp"

namespace demo {

Response handleOutage(World& world, const Request& request);

}  // namespace demo
