/*
 * Implements the operations on byte strings: length, indexing, slicing, joining, and conversion
 * from values, to text and to lines. Positions go through one helper that turns a signed position
 * into an offset or reports it out of range, so indexing and slicing count from the end in the
 * same way. Failures come back as messages in the result type. Splitting into lines builds on the
 * conversion to text and runs through a cache keyed by the content hash.
 */
#include "morvane/library/foundations/bytes.hpp"

#include <new>
#include <string>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

// The offset a position stands for, when it lies below `limit` + 1 (gaps) or `limit`
// (items); computed without overflow for the most negative position.
std::optional<std::size_t> resolve(std::int64_t p, std::size_t n, bool gap) {
  std::size_t candidate = 0;
  if (p >= 0) {
    candidate = static_cast<std::size_t>(p);
  } else {
    // Adding 1 before negating keeps INT64_MIN in range. For p = -2 this gives -(-1) + 1 = 2, so
    // in 5 bytes the offset is 5 - 2 = 3.
    const std::uint64_t magnitude = static_cast<std::uint64_t>(-(p + 1)) + 1;
    if (magnitude > n) return std::nullopt;
    candidate = n - magnitude;
  }
  // With n = 5, offset 5 is a valid gap (the very end) but not a valid item.
  if (gap ? candidate > n : candidate >= n) return std::nullopt;
  return candidate;
}

}  // namespace

SharedString bytes_out_of_bounds(std::int64_t index, std::size_t len) {
  return SharedString("byte index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(len) + ")");
}

SharedString bytes_out_of_bounds_no_default(std::int64_t index, std::size_t len) {
  return SharedString("byte index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(len) + ") and no default value was specified");
}

std::int64_t bytes_len(const Bytes& b) { return static_cast<std::int64_t>(b.size()); }

StrResult<Value> bytes_at(const Bytes& b, std::int64_t index, std::optional<Value> fallback) {
  const std::string_view data = b.view();
  if (auto at = resolve(index, data.size(), false)) {
    // Going through unsigned char makes the byte 0xFF read as 255; a signed char would give -1.
    return Value(static_cast<std::int64_t>(static_cast<unsigned char>(data[*at])));
  }
  if (fallback) return std::move(*fallback);
  return std::unexpected(bytes_out_of_bounds_no_default(index, data.size()));
}

StrResult<Bytes> bytes_slice(const Bytes& b, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count) {
  const std::string_view data = b.view();
  const std::size_t n = data.size();
  auto from = resolve(start, n, true);
  if (!from) return std::unexpected(bytes_out_of_bounds(start, n));
  std::int64_t end_index = static_cast<std::int64_t>(n);
  // An explicit end wins over a count; with neither, the slice runs to the end.
  if (end) {
    end_index = *end;
  } else if (count) {
    // The sum is taken unsigned because a huge count would overflow a signed addition, which is
    // undefined.
    end_index = static_cast<std::int64_t>(static_cast<std::uint64_t>(*from) +
                                          static_cast<std::uint64_t>(*count));
  }
  auto to = resolve(end_index, n, true);
  if (!to) return std::unexpected(bytes_out_of_bounds(end_index, n));
  // An end before the start gives an empty slice: start 4 and end 2 give stop 4, where 2 - 4 would
  // wrap around in size_t.
  const std::size_t stop = *to < *from ? *from : *to;
  return Bytes::from(std::string(data.substr(*from, stop - *from)));
}

StrResult<Bytes> bytes_add(const Bytes& a, const Bytes& b) {
  if (b.size() == 0) return a;
  if (a.size() == 0) return b;
  if (static_cast<std::uint64_t>(a.size()) + b.size() > kMaxBytesLen) {
    return std::unexpected(
        SharedString("cannot join these bytes: the result would be longer than " +
                     std::to_string(kMaxBytesLen) + " bytes"));
  }
  // A length within the limit can still fail to allocate; that becomes an error result instead of
  // an exception.
  try {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a.view());
    out.append(b.view());
    return Bytes::from(std::move(out));
  } catch (const std::bad_alloc&) {
    return std::unexpected(SharedString("cannot join these bytes: out of memory"));
  }
}

HintedStrResult<Bytes> to_bytes_cast(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Str:
    case Value::Kind::Symbol: {
      auto s = Cast<Str>::from(v);
      if (!s) return std::unexpected(std::move(s.error()));
      return Bytes::from(std::string(s->text.view()));
    }
    case Value::Kind::Bytes:
      return *v.get_if<Bytes>();
    case Value::Kind::Array: {
      const auto& items = v.get_if<Array>()->items;
      std::string out;
      out.reserve(items.size());
      for (const Value& item : items) {
        const auto* n = item.get_if<std::int64_t>();
        // The error describes the offending item, not the array around it.
        if (n == nullptr) return std::unexpected(CastInfo::of(Value::Kind::Int).error(item));
        if (*n < 0 || *n > 255)
          return std::unexpected(HintedString("number must be between 0 and 255"));
        out += static_cast<char>(static_cast<unsigned char>(*n));
      }
      return Bytes::from(std::move(out));
    }
    default: {
      using K = Value::Kind;
      const CastInfo accepted =
          CastInfo::of(K::Str) + CastInfo::of(K::Array) + CastInfo::of(K::Bytes);
      return std::unexpected(accepted.error(v));
    }
  }
}

StrResult<Str> bytes_to_str(const Bytes& b) {
  const std::string_view data = b.view();
  // Checked before the Str is built, so a Str made here holds valid UTF-8.
  if (!utils::valid_utf8(data)) return std::unexpected(SharedString("bytes are not valid UTF-8"));
  return Str{SharedString(data)};
}

StrResult<syntax::Lines> bytes_lines(const Bytes& b) {
  using LinesCache = memo::Cache<StrResult<syntax::Lines>>;
  // Created on the first call and shared by later ones.
  static LinesCache& cache = LinesCache::make();
  utils::StableHasher h;
  h.write_u128(b.content_hash());
  return memo::memoize(cache, h.finish128(), [&]() -> StrResult<syntax::Lines> {
    auto text = bytes_to_str(b);
    if (!text) return std::unexpected(std::move(text.error()));
    // The text is copied because `text` is gone once this lambda returns.
    return syntax::Lines(std::string(text->text.view()));
  });
}

}  // namespace morvane::library
