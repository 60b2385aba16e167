#pragma once
// `csv`: delimited rows as arrays of strings or as dictionaries keyed by the header row.

#include <expected>
#include <string_view>

#include "morvane/library/foundations/func.hpp"
#include "morvane/library/loading/load_error.hpp"

namespace morvane::library {

const NativeFuncData& csv_function();

// The rows of `data` split at `delimiter`; with `dict_rows` the first record is the header.
std::expected<Array, LoadError> decode_csv(std::string_view data, char delimiter, bool dict_rows);

}  // namespace morvane::library
