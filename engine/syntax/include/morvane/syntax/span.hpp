#pragma once
// Places in source files. A span is one 64-bit word: a file identifier and either a
// node number (found again by searching the file's tree) or a direct byte range.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "morvane/syntax/file_id.hpp"

namespace morvane::syntax {

// Bits 63..48 file id (0: detached); bit 47 clear: number in bits 46..0;
// bits 47,46 = 1,1: range with start in bits 45..23 and end in bits 22..0.
class Span {
 public:
  static constexpr std::uint64_t kFileShift = 48;
  static constexpr std::uint64_t kNumberMask = (std::uint64_t{1} << 48) - 1;
  static constexpr std::uint64_t kRangeBase = std::uint64_t{3} << 46;
  static constexpr std::uint64_t kRangeMax = (std::uint64_t{1} << 23) - 1;
  static constexpr std::uint64_t kFullRangeBit = std::uint64_t{1} << 47;
  static constexpr std::uint64_t kNumberLow = 2;
  static constexpr std::uint64_t kNumberHigh = std::uint64_t{1} << 47;

  constexpr Span() = default;  // detached
  static constexpr Span detached() { return Span(); }
  static constexpr Span from_raw(std::uint64_t raw) { return Span(raw == 0 ? 1 : raw); }
  // A numbered span; the number must lie in [2, 2^47).
  static constexpr Span from_number(FileId id, std::uint64_t number) {
    return Span((std::uint64_t{id.into_raw()} << kFileShift) | (number & (kNumberHigh - 1)));
  }
  // Offsets beyond 2^23 - 1 are clamped, not wrapped.
  static constexpr Span from_range(FileId id, std::uint64_t start, std::uint64_t end) {
    const std::uint64_t s = start < kRangeMax ? start : kRangeMax;
    const std::uint64_t e = end < kRangeMax ? end : kRangeMax;
    return Span((std::uint64_t{id.into_raw()} << kFileShift) + kRangeBase + (s << 23) + e);
  }

  constexpr bool is_detached() const { return raw_ < (std::uint64_t{1} << kFileShift); }
  constexpr std::optional<FileId> id() const {
    if (is_detached()) return std::nullopt;
    return FileId::from_raw(static_cast<std::uint16_t>(raw_ >> kFileShift));
  }
  constexpr bool is_range() const { return !is_detached() && ((raw_ & kNumberMask) >> 46) == 3; }
  constexpr std::uint64_t number() const { return raw_ & kNumberMask; }
  constexpr std::uint64_t into_raw() const { return raw_; }
  std::string debug() const { return "Span(" + std::to_string(raw_) + ")"; }

  friend constexpr bool operator==(Span, Span) = default;

 private:
  constexpr explicit Span(std::uint64_t raw) : raw_(raw) {}
  std::uint64_t raw_ = 1;
};

// A non-empty byte range relative to a node's start (start < end).
struct SubRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  // Low 32 bits the end, high 32 bits the start; 0 means "no sub-range".
  constexpr std::uint64_t packed() const { return (std::uint64_t{start} << 32) | end; }
  static constexpr std::optional<SubRange> unpack(std::uint64_t w) {
    if ((w & 0xffffffffULL) == 0) return std::nullopt;
    return SubRange{static_cast<std::uint32_t>(w >> 32), static_cast<std::uint32_t>(w)};
  }
  friend constexpr bool operator==(SubRange, SubRange) = default;
};

class DiagSpan {
 public:
  struct Detached {
    friend bool operator==(Detached, Detached) = default;
  };
  struct Number {
    FileId id;
    std::uint64_t number;
    std::optional<SubRange> sub_range;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct Range {
    FileId id;
    std::uint64_t start;
    std::uint64_t end;
    friend bool operator==(const Range&, const Range&) = default;
  };
  using Resolved = std::variant<Detached, Number, Range>;

  constexpr DiagSpan() = default;
  static constexpr DiagSpan from(Span span) { return DiagSpan(span.into_raw(), 0); }
  static constexpr DiagSpan with_sub_range(Span span, std::optional<SubRange> range) {
    return DiagSpan(span.into_raw(), range ? range->packed() : 0);
  }
  // A byte range that needs no source to resolve; offsets clamped to 2^46 - 1.
  static constexpr DiagSpan from_range(FileId id, std::uint64_t start, std::uint64_t end) {
    constexpr std::uint64_t kMax = (std::uint64_t{1} << 46) - 1;
    return DiagSpan((std::uint64_t{id.into_raw()} << Span::kFileShift) + Span::kFullRangeBit +
                        (start < kMax ? start : kMax),
                    end < kMax ? end : kMax);
  }

  Resolved get() const;
  constexpr Span span() const { return Span::from_raw(span_); }
  constexpr std::uint64_t second() const { return second_; }
  friend constexpr bool operator==(DiagSpan, DiagSpan) = default;

 private:
  constexpr DiagSpan(std::uint64_t span, std::uint64_t second) : span_(span), second_(second) {}
  std::uint64_t span_ = 1;
  std::uint64_t second_ = 0;
};

// A value with a span; its debug form is the value's alone.
template <class T, class S = Span>
struct Spanned {
  T v;
  S span;
};

}  // namespace morvane::syntax
