/*
 * Maps directions to alignments and sides through small tables, and resolves alignments against
 * the text direction. The tables are indexed by the enum's integer value, so reordering `kind`,
 * `Side` or `VAlignment` means reordering them as well.
 */
#include "morvane/library/layout/dir.hpp"

#include "morvane/library/text/lang.hpp"

namespace morvane::library {

Alignment Dir::start() const {
  // The order is ltr, rtl, ttb, btt, as in `repr`. For example, rtl has index 1, so it starts at
  // the right and ends at the left.
  constexpr Alignment map[] = {kLeft, kRight, kTop, kBottom};
  return map[static_cast<int>(kind)];
}
Alignment Dir::end() const {
  constexpr Alignment map[] = {kRight, kLeft, kBottom, kTop};
  return map[static_cast<int>(kind)];
}
Dir Dir::inv() const {
  constexpr Dir map[] = {kRtl, kLtr, kBtt, kTtb};
  return map[static_cast<int>(kind)];
}
Dir Dir::from(Side side) {
  constexpr Dir map[] = {kLtr, kTtb, kRtl, kBtt};
  return map[static_cast<int>(side)];
}
Dir Dir::to(Side side) {
  // Holds the inverse of the entry in `from`: the left side gives ltr there and rtl here.
  constexpr Dir map[] = {kRtl, kBtt, kLtr, kTtb};
  return map[static_cast<int>(side)];
}
std::string Dir::repr() const {
  constexpr const char* names[] = {"ltr", "rtl", "ttb", "btt"};
  return names[static_cast<int>(kind)];
}

HintedStrResult<Side> Cast<Side>::from(const Value& v) {
  auto a = Cast<Alignment>::from(v);
  if (!a) return std::unexpected(std::move(a.error()));
  if (*a == kLeft) return Side::Left;
  if (*a == kTop) return Side::Top;
  if (*a == kRight) return Side::Right;
  if (*a == kBottom) return Side::Bottom;
  // Reached by alignments that name no single side, such as a centered one or a pair like left
  // with top.
  return std::unexpected(HintedString("cannot convert this alignment to a side"));
}

Dir text_dir(std::optional<Dir> set, const text::Lang& lang) {
  if (set) return *set;
  return lang.dir();
}

ResolvedAlignment resolve(HAlignment a, Dir text_dir) {
  // Only Start and End depend on this; Left and Right are physical and ignore the text direction.
  const bool reversed = !text_dir.is_positive();
  switch (a) {
    case HAlignment::Left:
      return ResolvedAlignment::Start;
    case HAlignment::Right:
      return ResolvedAlignment::End;
    case HAlignment::Center:
      return ResolvedAlignment::Center;
    case HAlignment::Start:
      return reversed ? ResolvedAlignment::End : ResolvedAlignment::Start;
    case HAlignment::End:
      return reversed ? ResolvedAlignment::Start : ResolvedAlignment::End;
  }
  return ResolvedAlignment::Start;
}

ResolvedAlignment resolve(OuterHAlignment a, Dir text_dir) { return resolve(widen(a), text_dir); }

Axes<ResolvedAlignment> resolve(Alignment a, Dir text_dir) {
  constexpr ResolvedAlignment vertical[] = {ResolvedAlignment::Start, ResolvedAlignment::Center,
                                            ResolvedAlignment::End};
  // An axis that is not given falls back to start or top. A lone bottom alignment thus resolves to
  // the text's start horizontally and to End vertically.
  return {resolve(a.x().value_or(HAlignment::Start), text_dir),
          vertical[static_cast<int>(a.y().value_or(VAlignment::Top))]};
}

}  // namespace morvane::library
