#pragma once
// `read`: a file of the project or package as a string, or as bytes without an encoding.

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

const NativeFuncData& read_function();

}  // namespace morvane::library
