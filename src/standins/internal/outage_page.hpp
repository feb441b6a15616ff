#pragma once
// The outage switch of the stand-in provider: GET shows whether the next
// payment will be refused and a button to make it so; POST sets it.
#include "standins/internal/http_plumbing.hpp"
#include "standins/world.hpp"

namespace standins {

Response handleOutage(World& world, const Request& request);

}  // namespace standins
