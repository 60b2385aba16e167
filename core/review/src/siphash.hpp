#pragma once
// SipHash with a chosen number of compression and finalisation rounds (1-3 for uids).

#include <cstdint>
#include <string_view>

namespace quarnel::review::detail {

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::string_view message);

}  // namespace quarnel::review::detail
