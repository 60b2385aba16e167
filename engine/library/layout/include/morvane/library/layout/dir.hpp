#pragma once
// Directions in which content is laid out, and the text direction that turns "start"
// and "end" into left or right. Scripts hold a direction as a dynamic value of the type
// "direction".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/sides.hpp"

namespace morvane::library {

namespace text {
class Lang;
}

struct Dir {
  enum class Kind : std::uint8_t { Ltr, Rtl, Ttb, Btt };
  Kind kind = Kind::Ltr;

  Axis axis() const { return kind == Kind::Ltr || kind == Kind::Rtl ? Axis::X : Axis::Y; }
  bool is_positive() const { return kind == Kind::Ltr || kind == Kind::Ttb; }
  std::int64_t sign() const { return is_positive() ? 1 : -1; }
  Alignment start() const;
  Alignment end() const;
  Dir inv() const;
  // The direction that starts, or ends, at a side.
  static Dir from(Side side);
  static Dir to(Side side);

  void debug(std::string& out) const { out += repr(); }
  std::string repr() const;
  void hash(DynHasher& h) const { h.write_u8(static_cast<std::uint8_t>(kind)); }
  static const TypeRecord& type_record();
  friend bool operator==(Dir, Dir) = default;
};

inline constexpr Dir kLtr{Dir::Kind::Ltr};
inline constexpr Dir kRtl{Dir::Kind::Rtl};
inline constexpr Dir kTtb{Dir::Kind::Ttb};
inline constexpr Dir kBtt{Dir::Kind::Btt};

template <>
struct Cast<Dir> {
  static Value into(const Dir& d) { return into_dyn(d); }
  static bool castable(const Value& v) { return dyn_cast<Dir>(v) != nullptr; }
  static HintedStrResult<Dir> from(const Value& v) {
    if (const Dir* d = dyn_cast<Dir>(v)) return *d;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&Dir::type_record()}); }
};

// A side is written as one of the alignments left, top, right or bottom.
template <>
struct Cast<Side> {
  static bool castable(const Value& v) { return Cast<Alignment>::castable(v); }
  static HintedStrResult<Side> from(const Value& v);
  static CastInfo info() { return Cast<Alignment>::info(); }
};

// The text direction in force: the one set, else the language's.
Dir text_dir(std::optional<Dir> set, const text::Lang& lang);

// Each axis of an alignment with the text direction applied; a missing horizontal
// component counts as "start", a missing vertical one as "top".
Axes<ResolvedAlignment> resolve(Alignment a, Dir text_dir);
ResolvedAlignment resolve(HAlignment a, Dir text_dir);
ResolvedAlignment resolve(OuterHAlignment a, Dir text_dir);

}  // namespace morvane::library
