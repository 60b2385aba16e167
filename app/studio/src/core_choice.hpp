#pragma once
// The core the application runs on.

#include <memory>
#include <string>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/core_sent.hpp"
#include "quarnel/app/received_zip.hpp"

namespace quarnel::app::studio {

std::unique_ptr<core_api::CoreApi> make_core();
// The core's sent copies and received archives; without the bindings every call is refused.
std::unique_ptr<core_api::SentCore> make_sent_core();

// The core's unpacker of received archives; without the core's bindings every archive is
// refused.
shell::received_zip::Unpacker make_unpacker();

}  // namespace quarnel::app::studio
