#pragma once
// The moments a launch run reports, on the monotonic clock the driver also reads.

#include <glib.h>

#include <cstdio>

inline void print_mark(const char* name) {
  std::printf("%s-monotonic-us %lld\n", name, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
}
