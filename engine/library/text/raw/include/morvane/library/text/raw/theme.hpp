#pragma once
// The theme of raw text: a tmTheme file loaded once, kept with the hash of its bytes,
// and the built-in theme "Morvane Light".

#include <memory>
#include <optional>
#include <string>

#include "morvane/highlight/highlight.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/loading/data_source.hpp"

namespace morvane::library {

// A decoded theme; equal and hashed by the bytes it came from.
struct RawTheme {
  std::shared_ptr<const highlight::Theme> theme;
  utils::Hash128 hash;
  friend bool operator==(const RawTheme& a, const RawTheme& b) { return a.hash == b.hash; }

  // The loaded source decoded, or the one diagnostic of its failure.
  static SourceResult<Derived<DataSource, RawTheme>> load(const memo::Tracked<World>& world,
                                                          const DataSource& source, Span span);
};

using RawThemeSource = Derived<DataSource, RawTheme>;
// The `theme` field: auto (the built-in theme), none (no highlighting) or a loaded file.
using RawThemeSetting = Smart<std::optional<RawThemeSource>>;

// A loaded theme as a style property's value, so that a set rule keeps what it decoded.
struct RawThemeCarrier {
  RawThemeSource theme;
  void debug(std::string& out) const { out += repr(); }
  std::string repr() const;
  friend bool operator==(const RawThemeCarrier&, const RawThemeCarrier&) = default;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
};

template <>
struct Cast<RawThemeSource> {
  static Value into(const RawThemeSource& t) { return into_dyn(RawThemeCarrier{t}); }
  // Only what a constructor or set rule loaded: a bare path has no theme yet.
  static bool castable(const Value& v) { return dyn_cast<RawThemeCarrier>(v) != nullptr; }
  static HintedStrResult<RawThemeSource> from(const Value& v) {
    if (const auto* c = dyn_cast<RawThemeCarrier>(v)) return c->theme;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<DataSource>::info(); }
};

void hash_value(utils::StableHasher& h, const RawThemeSource& t);
void debug_value(std::string& out, const RawThemeSource& t);
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

namespace raw {

// One item of a built-in theme; the selector and colour texts must be valid.
highlight::ThemeItem item(std::string_view scopes, std::optional<std::string_view> color,
                          std::optional<std::uint8_t> font_style);
// "Morvane Light": built once, on first use.
const highlight::Theme& default_theme();

}  // namespace raw

}  // namespace morvane::library
