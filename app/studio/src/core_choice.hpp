#pragma once
// The core the application runs on.

#include <memory>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app {

std::unique_ptr<CoreApi> make_core();

}  // namespace quarnel::app
