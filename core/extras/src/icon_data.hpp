#pragma once
// The icon archive stored in the program.

#include <span>

namespace quarnel::extras::detail {

std::span<const unsigned char> stored_archive();

}  // namespace quarnel::extras::detail
