#pragma once
// String values: how an integer index becomes a byte offset, concatenation, repetition,
// the constructor `str(value, base:)` and the string methods that read text by bytes,
// characters and extended grapheme clusters. Indices are UTF-8 byte offsets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Results above this many bytes fail with a message instead of exhausting memory: a
// document can double a string in a loop.
inline constexpr std::uint64_t kMaxStrBytes = std::uint64_t{1} << 30;

SharedString str_out_of_bounds(std::int64_t index, std::size_t len);
SharedString str_not_a_char_boundary(std::int64_t index);
SharedString str_no_default_and_out_of_bounds(std::int64_t index, std::size_t len);

// The byte offset an index stands for: negative indices count from the end, and the
// offset must fall on a character boundary. Looks at one byte at most.
StrResult<std::size_t> str_locate(std::string_view text, std::int64_t index);

// a += b: in place when a owns its buffer alone.
StrResult<void> str_add_assign(Str& a, const Str& b);
StrResult<Str> str_add(Str a, const Str& b);
StrResult<Str> str_repeat(const Str& s, std::uint64_t count);

// The input of the constructor: an integer still to be formatted, or text already made.
struct ToStr {
  std::optional<std::int64_t> integer;
  Str text;
};
// integer, float, decimal, version, bytes, label, type or string (symbols included).
HintedStrResult<ToStr> to_str_cast(const Value& v);
// `base` is absent when the script gave none. Errors concern the base argument.
HintedStrResult<Str> str_construct(const ToStr& value, std::optional<std::int64_t> base);

// The methods. Clusters are UAX #29 extended grapheme clusters.
enum class NormalForm : std::uint8_t { Nfc, Nfd, Nfkc, Nfkd };
std::optional<NormalForm> normal_form_from(std::string_view name);

std::int64_t str_len(const Str& s);
StrResult<Str> str_first(const Str& s, std::optional<Str> fallback);
StrResult<Str> str_last(const Str& s, std::optional<Str> fallback);
StrResult<Value> str_at(const Str& s, std::int64_t index, std::optional<Value> fallback);
StrResult<Str> str_slice(const Str& s, std::int64_t start, std::optional<std::int64_t> end,
                         std::optional<std::int64_t> count);
StrResult<std::vector<Str>> str_clusters(const Str& s);
std::vector<Str> str_codepoints(const Str& s);
StrResult<Str> str_from_unicode(std::uint32_t value);
StrResult<Str> str_normalize(const Str& s, NormalForm form);
StrResult<Str> str_rev(const Str& s);

// The byte offsets where extended grapheme clusters end, for `text` valid UTF-8.
// Fails only when the segmentation data cannot be loaded.
StrResult<std::vector<std::size_t>> cluster_ends(std::string_view text);

}  // namespace morvane::library
