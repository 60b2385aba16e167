#pragma once
// The CMYK input profile every CMYK colour is in, as its ICC bytes: embedded at build
// time from profile/cmyk.icc.

#include <span>

namespace morvane::library {

std::span<const unsigned char> cmyk_profile_bytes();

}  // namespace morvane::library
