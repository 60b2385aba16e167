/*
 * Implements the string operations on UTF-8 text with byte offsets: conversion from other values,
 * joining, repeating, lookup, slicing, normalization and splitting into clusters or code points.
 * Failures that scripts can cause come back in the result's error slot with a message. Operations
 * that take an index turn a signed one into a byte offset and refuse an offset inside a character.
 * Cluster operations share one break iterator per thread and attach their own text to it before
 * moving it, so two of them must not be interleaved on one thread. Conversion has two steps: a
 * cast that keeps integers as numbers, then formatting that applies the base.
 */
#include "morvane/library/foundations/str.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <new>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/decimal.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/utils/huge_pages.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

// UTF-8 continuation bytes have the bit form 10xxxxxx. For example 0x82 & 0xC0 is 0x80, a
// continuation, while the lead byte 0xE2 gives 0xC0 and ASCII gives 0x00 or 0x40.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// `operation` must read well after "cannot", as in "join these strings".
std::string too_long(std::string_view operation) {
  return "cannot " + std::string(operation) + ": the result would be longer than " +
         std::to_string(kMaxStrBytes) + " bytes";
}

// Creating a break iterator loads rule data; each thread keeps one and rewinds it.
icu::BreakIterator* thread_breaker() {
  // The lambda runs once per thread, at the first call. A failure is remembered as a null pointer,
  // so that thread gets null from later calls too, without a retry.
  thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps cluster boundaries independent of the user's language settings.
    std::unique_ptr<icu::BreakIterator> b(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Callers test only for null, so a failed status must not leave an object behind.
    if (U_FAILURE(status)) b.reset();
    return b;
  }();
  // The thread-local pointer keeps ownership: callers must not delete the iterator or hand it to
  // another thread.
  return breaker.get();
}

// A break iterator over UTF-8 text whose offsets are byte offsets. The text must outlive it.
class Clusters {
 public:
  // Failure is not thrown but recorded as a null `brk_`, so `ok()` has to be checked before `it()`
  // is used.
  explicit Clusters(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The null first argument makes ICU allocate the UText, which is why the destructor has to
    // close it.
    ut_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    brk_ = thread_breaker();
    if (U_FAILURE(status) || brk_ == nullptr) {
      // `ut_` is left as it is here, since the destructor still closes it if it was opened.
      brk_ = nullptr;
      return;
    }
    brk_->setText(ut_, status);
    if (U_FAILURE(status)) brk_ = nullptr;
  }
  ~Clusters() {
    // Only the UText is released. The iterator belongs to the thread and stays for the next text.
    if (ut_ != nullptr) utext_close(ut_);
  }
  // A copy would close the same UText a second time.
  Clusters(const Clusters&) = delete;
  Clusters& operator=(const Clusters&) = delete;
  bool ok() const { return brk_ != nullptr; }
  // Requires `ok()`, as the pointer is dereferenced without a test.
  icu::BreakIterator& it() { return *brk_; }

 private:
  UText* ut_ = nullptr;
  icu::BreakIterator* brk_ = nullptr;
};

SharedString segmentation_unavailable() {
  return SharedString("text segmentation data is unavailable");
}

// The end of the first cluster of `text`, 0 for the empty text.
StrResult<std::size_t> first_cluster_end(std::string_view text) {
  if (text.empty()) return 0;
  Clusters c(text);
  if (!c.ok()) return std::unexpected(segmentation_unavailable());
  c.it().first();
  // `first()` puts the iterator at offset 0, so this `next()` gives the end of the first cluster.
  // If no boundary follows, the whole text counts as one cluster.
  const std::int32_t end = c.it().next();
  return end == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(end);
}

}  // namespace

// The message shows the index as the caller gave it, negative or not, beside the length in bytes.
SharedString str_out_of_bounds(std::int64_t index, std::size_t len) {
  return SharedString("string index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(len) + ")");
}

SharedString str_not_a_char_boundary(std::int64_t index) {
  return SharedString("string index " + std::to_string(index) + " is not a character boundary");
}

SharedString str_no_default_and_out_of_bounds(std::int64_t index, std::size_t len) {
  return SharedString("no default value was specified and string index out of bounds (index: " +
                      std::to_string(index) + ", len: " + std::to_string(len) + ")");
}

// Maps an index to a byte offset from 0 to n, where n itself is allowed because a slice may end
// there. With n = 5, index 5 gives 5, -2 gives 3 and -5 gives 0, while 6 and -6 are out of bounds.
StrResult<std::size_t> str_locate(std::string_view text, std::int64_t index) {
  const std::size_t n = text.size();
  std::size_t offset = 0;
  if (index >= 0) {
    offset = static_cast<std::size_t>(index);
  } else {
    // -index cannot be formed for the most negative integer; its magnitude is 2^63.
    const std::uint64_t magnitude = static_cast<std::uint64_t>(-(index + 1)) + 1;
    // Must come before the subtraction below, which would wrap around for a magnitude above n.
    if (magnitude > n) return std::unexpected(str_out_of_bounds(index, n));
    offset = n - magnitude;
  }
  // Only a non-negative index can fail here, since the negative branch has already checked its
  // range.
  if (offset > n) return std::unexpected(str_out_of_bounds(index, n));
  // Offsets 0 and n are boundaries by definition, and skipping n also avoids reading past the end
  // of the view. In "é", two bytes long, index 1 is refused.
  if (offset != 0 && offset != n && is_continuation(static_cast<unsigned char>(text[offset]))) {
    return std::unexpected(str_not_a_char_boundary(index));
  }
  return offset;
}

// The length is checked before anything is appended, so `a` is unchanged when the result would be
// too long.
StrResult<void> str_add_assign(Str& a, const Str& b) {
  if (static_cast<std::uint64_t>(a.text.size()) + b.text.size() > kMaxStrBytes) {
    return std::unexpected(SharedString(too_long("join these strings")));
  }
  try {
    a.text.append(b.text.view());
  } catch (const std::bad_alloc&) {
    return std::unexpected(SharedString("cannot join these strings: out of memory"));
  }
  return {};
}

// `a` is taken by value and extended in place, which leaves the caller's string as it was.
StrResult<Str> str_add(Str a, const Str& b) {
  if (auto r = str_add_assign(a, b); !r) return std::unexpected(std::move(r.error()));
  return a;
}

StrResult<Str> str_repeat(const Str& s, std::uint64_t count) {
  const std::uint64_t len = s.text.size();
  std::uint64_t total = 0;
  // The product has to be checked for overflow before it is compared with the limit: a length of 2
  // and a count of 2^63 would wrap to 0 and pass the comparison.
  if (__builtin_mul_overflow(len, count, &total)) {
    return std::unexpected(
        SharedString("cannot repeat this string " + std::to_string(count) + " times"));
  }
  if (total > kMaxStrBytes) {
    return std::unexpected(SharedString("cannot repeat this string " + std::to_string(count) +
                                        " times: the result " + "would be longer than " +
                                        std::to_string(kMaxStrBytes) + " bytes"));
  }
  try {
    std::string out;
    out.reserve(total);
    // The test on `len` ends the loop at once for the empty string. Its total is 0 for every
    // count, so the limit above doesn't stop a huge count from being looped over.
    for (std::uint64_t i = 0; i < count && len != 0; ++i) out.append(s.text.view());
    return Str{SharedString(out)};
  } catch (const std::bad_alloc&) {
    return std::unexpected(SharedString("cannot repeat this string " + std::to_string(count) +
                                        " times: out of memory"));
  }
}

// Integers stay numbers, with an empty `text`, so that `str_construct` can still format them in
// the requested base. Every other accepted kind becomes text here and leaves `integer` unset.
HintedStrResult<ToStr> to_str_cast(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Int:
      return ToStr{*v.get_if<std::int64_t>(), {}};
    case Value::Kind::Float:
      return ToStr{std::nullopt, Str{SharedString(display_float(*v.get_if<double>()))}};
    case Value::Kind::Decimal:
      return ToStr{std::nullopt, Str{SharedString(decimal::display(*v.get_if<Decimal>()))}};
    case Value::Kind::Version: {
      std::string text;
      // Joins the components with dots, adding one only once there is text before it: 0, 12, 1
      // becomes "0.12.1".
      for (auto c : v.get_if<Version>()->components) {
        if (!text.empty()) text += '.';
        text += std::to_string(c);
      }
      return ToStr{std::nullopt, Str{SharedString(text)}};
    }
    case Value::Kind::Bytes: {
      const std::string_view data = v.get_if<Bytes>()->view();
      // The bytes are checked because the rest of the string code steps through text by its UTF-8
      // lead bytes.
      if (!utils::valid_utf8(data))
        return std::unexpected(HintedString("bytes are not valid UTF-8"));
      return ToStr{std::nullopt, Str{SharedString(data)}};
    }
    case Value::Kind::Label:
      return ToStr{std::nullopt, Str{SharedString(v.get_if<LabelValue>()->name.resolve().view())}};
    case Value::Kind::Type:
      return ToStr{std::nullopt, Str{SharedString(type_long_name(*v.get_if<Type>()))}};
    case Value::Kind::Str:
    case Value::Kind::Symbol: {
      // Strings and symbols share the general string cast, and its error is passed on unchanged.
      auto s = Cast<Str>::from(v);
      if (!s) return std::unexpected(std::move(s.error()));
      return ToStr{std::nullopt, std::move(*s)};
    }
    default: {
      using K = Value::Kind;
      // Built only for the error message. It names the same kinds as `to_str_info` in
      // str_methods.cpp, so a new case above needs a change in both.
      const CastInfo accepted = CastInfo::of(K::Int) + CastInfo::of(K::Float) +
                                CastInfo::of(K::Decimal) + CastInfo::of(K::Version) +
                                CastInfo::of(K::Bytes) + CastInfo::of(K::Label) +
                                CastInfo::of(K::Type) + CastInfo::of(K::Str);
      return std::unexpected(accepted.error(v));
    }
  }
}

// A missing base differs from base 10: any base given with a value that is not an integer is an
// error, even 10.
HintedStrResult<Str> str_construct(const ToStr& value, std::optional<std::int64_t> base) {
  if (!value.integer) {
    if (base) return std::unexpected(HintedString("base is only supported for integers"));
    return value.text;
  }
  const std::int64_t v = *value.integer;
  if (!base) return Str{SharedString(format_int_with_base(v, 10))};
  // The hint needs a positive number, because it proposes repeating "1" that many times: 3 gives
  // `"1" * 3`. Zero and negative numbers in base 1 fall through to the plain range error.
  if (*base == 1 && v > 0) {
    return std::unexpected(
        HintedString("base must be between 2 and 36")
            .with_hint(SharedString("generate a unary representation with `\"1\" * " +
                                    std::to_string(v) + "`")));
  }
  if (*base < 2 || *base > 36)
    return std::unexpected(HintedString("base must be between 2 and 36"));
  // The range check above makes the narrowing to int lossless.
  return Str{SharedString(format_int_with_base(v, static_cast<int>(*base)))};
}

// Names match exactly, in lower case. Anything else gives nullopt, and the caller words the error.
std::optional<NormalForm> normal_form_from(std::string_view name) {
  if (name == "nfc") return NormalForm::Nfc;
  if (name == "nfd") return NormalForm::Nfd;
  if (name == "nfkc") return NormalForm::Nfkc;
  if (name == "nfkd") return NormalForm::Nfkd;
  return std::nullopt;
}

// Counts bytes, not characters: "é" as one code point has length 2.
std::int64_t str_len(const Str& s) { return static_cast<std::int64_t>(s.text.size()); }

// The fallback stands in only for an empty string. A segmentation failure is still reported as an
// error.
StrResult<Str> str_first(const Str& s, std::optional<Str> fallback) {
  const std::string_view text = s.text.view();
  if (text.empty()) {
    if (fallback) return std::move(*fallback);
    return std::unexpected(SharedString("string is empty"));
  }
  auto end = first_cluster_end(text);
  if (!end) return std::unexpected(std::move(end.error()));
  return Str{SharedString(text.substr(0, *end))};
}

StrResult<Str> str_last(const Str& s, std::optional<Str> fallback) {
  const std::string_view text = s.text.view();
  if (text.empty()) {
    if (fallback) return std::move(*fallback);
    return std::unexpected(SharedString("string is empty"));
  }
  Clusters c(text);
  if (!c.ok()) return std::unexpected(segmentation_unavailable());
  c.it().last();
  // `last()` moves to the end of the text, so one step back gives the start of the final cluster.
  const std::int32_t start = c.it().previous();
  const std::size_t from = start == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(start);
  return Str{SharedString(text.substr(from))};
}

// Doesn't use `str_locate`, because here an index out of bounds must leave `offset` empty and
// reach the fallback instead of failing straight away.
StrResult<Value> str_at(const Str& s, std::int64_t index, std::optional<Value> fallback) {
  const std::string_view text = s.text.view();
  const std::size_t n = text.size();
  std::optional<std::size_t> offset;
  if (index >= 0) {
    if (static_cast<std::uint64_t>(index) <= n) offset = static_cast<std::size_t>(index);
  } else {
    const std::uint64_t magnitude = static_cast<std::uint64_t>(-(index + 1)) + 1;
    if (magnitude <= n) offset = n - magnitude;
  }
  // An index inside a character is an error even when a fallback was given.
  if (offset && *offset != 0 && *offset != n &&
      is_continuation(static_cast<unsigned char>(text[*offset]))) {
    return std::unexpected(str_not_a_char_boundary(index));
  }
  // Offset n passes the range checks but has no cluster after it, so it takes the fallback path
  // like an index out of bounds.
  if (offset && *offset < n) {
    const std::string_view rest = text.substr(*offset);
    // Segmentation starts at the offset itself, so an offset inside a cluster gives the rest of
    // that cluster. For "e" followed by U+0301, index 1 gives the combining mark alone.
    auto end = first_cluster_end(rest);
    if (!end) return std::unexpected(std::move(end.error()));
    return Value(Str{SharedString(rest.substr(0, *end))});
  }
  if (fallback) return std::move(*fallback);
  return std::unexpected(str_no_default_and_out_of_bounds(index, n));
}

StrResult<Str> str_slice(const Str& s, std::int64_t start, std::optional<std::int64_t> end,
                         std::optional<std::int64_t> count) {
  if (end && count)
    return std::unexpected(SharedString("`end` and `count` are mutually exclusive"));
  const std::string_view text = s.text.view();
  auto from = str_locate(text, start);
  if (!from) return std::unexpected(std::move(from.error()));
  // With neither `end` nor `count`, the slice runs to the end of the text.
  std::int64_t end_index = static_cast<std::int64_t>(text.size());
  if (end) {
    end_index = *end;
  } else if (count) {
    // Two's complement wrap-around, as scripts are told.
    end_index = static_cast<std::int64_t>(static_cast<std::uint64_t>(*from) +
                                          static_cast<std::uint64_t>(*count));
  }
  auto to = str_locate(text, end_index);
  if (!to) return std::unexpected(std::move(to.error()));
  // An end before the start gives an empty string, not an error: start 4 and end 2 set `stop` to
  // 4.
  const std::size_t stop = *to < *from ? *from : *to;
  return Str{SharedString(text.substr(*from, stop - *from))};
}

// Returns the end offset of each cluster in order, so the last entry is the text's size: "abc"
// gives 1, 2, 3. The empty text gives an empty list.
StrResult<std::vector<std::size_t>> cluster_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  if (text.empty()) return ends;
  Clusters c(text);
  if (!c.ok()) return std::unexpected(segmentation_unavailable());
  c.it().first();
  for (std::int32_t b = c.it().next(); b != icu::BreakIterator::DONE; b = c.it().next()) {
    ends.push_back(static_cast<std::size_t>(b));
  }
  return ends;
}

StrResult<std::vector<Str>> str_clusters(const Str& s) {
  const std::string_view text = s.text.view();
  std::vector<Str> out;
  if (text.empty()) return out;
  Clusters c(text);
  if (!c.ok()) return std::unexpected(segmentation_unavailable());
  // Every cluster holds at least one byte: reserving that bound once saves regrowing a
  // vector of millions; when even the reservation is refused, grow as needed.
  try {
    out.reserve(text.size());
    // The call covers the whole reserved capacity, since the vector's size is still zero.
    utils::prefer_huge_pages(out.data(), out.capacity() * sizeof(Str));
  } catch (const std::bad_alloc&) {
  }
  c.it().first();
  std::size_t from = 0;
  for (std::int32_t b = c.it().next(); b != icu::BreakIterator::DONE; b = c.it().next()) {
    const auto e = static_cast<std::size_t>(b);
    const std::size_t len = e - from;
    // Nearly every cluster is short and lies well inside the text.
    if (len <= SharedString::kInlineCapacity && text.size() - from >= 16) {
      // The window condition ensures that at least 16 bytes can be read from the cluster's start.
      // Clusters nearer the end of the text, and long ones, take the ordinary constructor below.
      out.push_back(Str{SharedString::inline_from_window(text.data() + from, len)});
    } else {
      out.push_back(Str{SharedString(text.substr(from, len))});
    }
    // Each cluster starts where the one before it ended, so no byte is skipped or repeated.
    from = e;
  }
  return out;
}

std::vector<Str> str_codepoints(const Str& s) {
  const std::string_view text = s.text.view();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int64_t n = static_cast<std::int64_t>(text.size());
  std::vector<Str> out;
  std::int64_t i = 0;
  while (i < n) {
    const std::int64_t from = i;
    UChar32 c = 0;
    // Moves `i` past one code point. It advances over ill-formed bytes too, so the loop ends for
    // any input. The macro needs `c`, but only the offsets are used.
    U8_NEXT(bytes, i, n, c);
    out.push_back(Str{SharedString(
        text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)))});
  }
  return out;
}

StrResult<Str> str_from_unicode(std::uint32_t value) {
  // Surrogates, 0xD800 to 0xDFFF, lie within the range but are not scalar values and have no UTF-8
  // form.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", value);
    return std::unexpected(SharedString(std::string(hex) + " is not a valid codepoint"));
  }
  char buf[4];
  std::int32_t len = 0;
  UBool error =
      false;  // cannot happen: the value is a scalar value and the buffer holds four bytes
  // Writes at `len` and advances it: 0x20AC gives the bytes E2 82 AC and `len` 3. The buffer gets
  // no terminator, hence the explicit length below.
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), len, 4, static_cast<UChar32>(value), error);
  (void)error;
  return Str{SharedString(std::string_view(buf, static_cast<std::size_t>(len)))};
}

StrResult<Str> str_normalize(const Str& s, NormalForm form) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns these shared instances, so the pointer must not be deleted.
  const icu::Normalizer2* norm = nullptr;
  switch (form) {
    case NormalForm::Nfc:
      norm = icu::Normalizer2::getNFCInstance(status);
      break;
    case NormalForm::Nfd:
      norm = icu::Normalizer2::getNFDInstance(status);
      break;
    case NormalForm::Nfkc:
      norm = icu::Normalizer2::getNFKCInstance(status);
      break;
    case NormalForm::Nfkd:
      norm = icu::Normalizer2::getNFKDInstance(status);
      break;
  }
  if (U_FAILURE(status) || norm == nullptr)
    return std::unexpected(SharedString("normalization data is unavailable"));
  try {
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    const std::string_view text = s.text.view();
    norm->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())),
                        sink, nullptr, status);
    if (U_FAILURE(status)) return std::unexpected(SharedString("cannot normalize this string"));
    // The length is known only after normalizing, and it can grow: "é" takes 2 bytes composed and
    // 3 decomposed.
    if (out.size() > kMaxStrBytes)
      return std::unexpected(SharedString(too_long("normalize this string")));
    return Str{SharedString(out)};
  } catch (const std::bad_alloc&) {
    return std::unexpected(SharedString("cannot normalize this string: out of memory"));
  }
}

StrResult<Str> str_rev(const Str& s) {
  const std::string_view text = s.text.view();
  auto ends = cluster_ends(text);
  if (!ends) return std::unexpected(std::move(ends.error()));
  std::string out;
  out.reserve(text.size());
  std::size_t stop = text.size();
  // Walks the cluster ends backwards, each cluster running from the previous end to `stop`. For
  // "abc" with ends 1, 2, 3 it appends 2..3, 1..2 and 0..1. Whole clusters move, so combining
  // marks stay behind their base character.
  for (std::size_t k = ends->size(); k-- > 0;) {
    const std::size_t from = k == 0 ? 0 : (*ends)[k - 1];
    out.append(text.substr(from, stop - from));
    stop = from;
  }
  return Str{SharedString(out)};
}

}  // namespace morvane::library
