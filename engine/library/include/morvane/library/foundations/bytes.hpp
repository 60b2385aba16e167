#pragma once
// Bytes values: positions, slices, concatenation and the conversion from strings and
// arrays of integers.

#include <cstdint>
#include <optional>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/syntax/lines.hpp"

namespace morvane::library {

// Results above this many bytes fail with a message instead of exhausting memory.
inline constexpr std::uint64_t kMaxBytesLen = std::uint64_t{1} << 30;

SharedString bytes_out_of_bounds(std::int64_t index, std::size_t len);
SharedString bytes_out_of_bounds_no_default(std::int64_t index, std::size_t len);

std::int64_t bytes_len(const Bytes& b);
StrResult<Value> bytes_at(const Bytes& b, std::int64_t index, std::optional<Value> fallback);
// Unlike strings, an end given together with a count wins over the count.
StrResult<Bytes> bytes_slice(const Bytes& b, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count);
// An empty side gives the other side itself, shared.
StrResult<Bytes> bytes_add(const Bytes& a, const Bytes& b);
// string, array of integers 0 to 255, or bytes (the same value).
HintedStrResult<Bytes> to_bytes_cast(const Value& v);
// The text, or "bytes are not valid UTF-8".
StrResult<Str> bytes_to_str(const Bytes& b);
// The line table of the content as text, kept per content for the whole process: the
// same content gives the same shared table, or the same error, without recomputing.
StrResult<syntax::Lines> bytes_lines(const Bytes& b);

}  // namespace morvane::library
