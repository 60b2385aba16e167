#pragma once
// The icon archive stored in the program.

#include <span>

namespace quarnel::icons::detail {

std::span<const unsigned char> stored_archive();

}  // namespace quarnel::icons::detail
