#pragma once
// The core the application runs on.

#include <memory>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::studio {

std::unique_ptr<core_api::CoreApi> make_core();

}  // namespace quarnel::app::studio
