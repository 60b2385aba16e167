/*
 * Decodes a span packed into one 64-bit word, plus a second word, into one of three shapes:
 * detached, a byte range in a file, or a node number with an optional sub-range.
 */
#include "morvane/syntax/span.hpp"

namespace morvane::syntax {

DiagSpan::Resolved DiagSpan::get() const {
  if (span_ < (std::uint64_t{1} << Span::kFileShift)) return Detached{};
  const std::uint64_t low = span_ & Span::kNumberMask;
  const FileId id = FileId::from_raw(static_cast<std::uint16_t>(span_ >> Span::kFileShift));
  if ((low >> 46) == 3) {
    const std::uint64_t start = (low >> 23) & Span::kRangeMax;
    const std::uint64_t end = low & Span::kRangeMax;
    // Sub-range offsets count from the outer start: start 100 with sub-range 2 to 5 gives 102 to
    // 105.
    if (const auto sub = SubRange::unpack(second_))
      return Range{id, start + sub->start, start + sub->end};
    return Range{id, start, end};
  }
  if ((low & Span::kFullRangeBit) != 0) return Range{id, low - Span::kFullRangeBit, second_};
  return Number{id, low, SubRange::unpack(second_)};
}

}  // namespace morvane::syntax
