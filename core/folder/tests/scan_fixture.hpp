#pragma once
// A scratch folder per test of the folder scan, removed afterwards.

#include <unistd.h>

#include "quarnel/testing/scratch.hpp"

namespace quarnel::folder::testing {

using Folder = quarnel::testing::Scratch;

inline bool running_as_root() { return ::geteuid() == 0; }

}  // namespace quarnel::folder::testing
