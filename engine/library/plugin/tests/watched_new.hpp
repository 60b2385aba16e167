#pragma once
// The largest single request to operator new since watching began (watched_new.cpp).

#include <cstddef>

// Starts (clearing the figure) or stops watching; false when allocations cannot be watched.
bool watch_allocations(bool on);
std::size_t largest_allocation();
