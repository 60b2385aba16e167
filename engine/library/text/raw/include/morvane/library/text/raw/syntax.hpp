#pragma once
// User syntax definitions of raw text: sublime-syntax files compiled once per content,
// kept with the hash of their bytes, and folded along set rules.

#include <memory>
#include <string>
#include <vector>

#include "morvane/highlight/highlight.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/loading/data_source.hpp"

namespace morvane::library {

// One compiled definition; equal and hashed by the bytes it came from.
struct RawSyntax {
  std::shared_ptr<const highlight::Syntax> syntax;
  utils::Hash128 hash;
  friend bool operator==(const RawSyntax& a, const RawSyntax& b) { return a.hash == b.hash; }
};

// The `syntaxes` field: the sources as given, with their compiled definitions in order.
using RawSyntaxes = Derived<OneOrMultiple<DataSource>, std::vector<RawSyntax>>;

// Every source read and compiled, in order; the first failure is the one diagnostic.
SourceResult<RawSyntaxes> load_raw_syntaxes(const memo::Tracked<World>& world,
                                            const OneOrMultiple<DataSource>& sources, Span span);

// An inner value after an outer one: the outer's sources and definitions come first.
RawSyntaxes fold(const RawSyntaxes& inner, const RawSyntaxes& outer);

// Loaded syntaxes as a style property's value, so that a set rule keeps what it compiled.
struct RawSyntaxesCarrier {
  RawSyntaxes syntaxes;
  void debug(std::string& out) const { out += repr(); }
  std::string repr() const;
  friend bool operator==(const RawSyntaxesCarrier&, const RawSyntaxesCarrier&) = default;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
};

template <>
struct Cast<RawSyntaxes> {
  static Value into(const RawSyntaxes& s) { return into_dyn(RawSyntaxesCarrier{s}); }
  static bool castable(const Value& v) { return dyn_cast<RawSyntaxesCarrier>(v) != nullptr; }
  static HintedStrResult<RawSyntaxes> from(const Value& v) {
    if (const auto* c = dyn_cast<RawSyntaxesCarrier>(v)) return c->syntaxes;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<OneOrMultiple<DataSource>>::info(); }
};

void hash_value(utils::StableHasher& h, const RawSyntaxes& s);
void debug_value(std::string& out, const RawSyntaxes& s);
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

namespace raw {

// The definition for a language tag among `syntaxes` in order, then among the built-in
// ones: in each set, the first whose file extensions hold the tag, else whose name is it,
// ASCII case ignored.
std::shared_ptr<const highlight::Syntax> find_syntax(const std::vector<RawSyntax>& syntaxes,
                                                     std::string_view tag);

}  // namespace raw

}  // namespace morvane::library
