#pragma once
// How a fuzz target reports a broken property: what broke, the input and the two texts that
// should have agreed, then a trap, which libFuzzer takes as a crash and keeps the input of.

#include <cstdio>
#include <string_view>

namespace quarnel::testing {

[[noreturn]] inline void fuzz_fail(const char* what, std::string_view in, std::string_view a,
                                   std::string_view b) {
  std::fprintf(stderr, "%s\ninput: %.*s\nfirst: %.*s\nsecond: %.*s\n", what,
               static_cast<int>(in.size()), in.data(), static_cast<int>(a.size()), a.data(),
               static_cast<int>(b.size()), b.data());
  __builtin_trap();
}

}  // namespace quarnel::testing
