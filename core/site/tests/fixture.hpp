#pragma once
// A scratch folder per test, removed afterwards.

#include <fcntl.h>
#include <sys/stat.h>

#include "quarnel/testing/scratch.hpp"

namespace quarnel::site::testing {

using Scratch = quarnel::testing::Scratch;

}  // namespace quarnel::site::testing
