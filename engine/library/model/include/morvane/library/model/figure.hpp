#pragma once
// Figures: the kind a figure counts under (an element or a name), the caption value a
// figure holds, the language's caption separators and the figure's synthesis.

#include <optional>
#include <string>
#include <variant>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/grid.hpp"
#include "morvane/library/model/enum.hpp"
#include "morvane/library/model/numbering.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/text/records.hpp"

namespace morvane::library {

// What a figure counts under: an element (images, tables, code) or a name of the
// document's own.
struct FigureKind {
  std::variant<Element, Str> v;
  friend bool operator==(const FigureKind& a, const FigureKind& b);
};

template <>
struct Cast<FigureKind> {
  static Value into(const FigureKind& k);
  static bool castable(const Value& v);
  // A function, type or symbol must be an element's: "expected element"; else a string.
  static HintedStrResult<FigureKind> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const FigureKind& k);
void debug_value(std::string& out, const FigureKind& k);

// A caption element, as a figure holds it: content that is no caption becomes the body
// of a new one.
struct Caption {
  Content elem;
  friend bool operator==(const Caption&, const Caption&) = default;
};

template <>
struct Cast<Caption> {
  static Value into(const Caption& c) { return Value(c.elem); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<Caption> from(const Value& v);
  static CastInfo info() { return Cast<Content>::info(); }
};
inline void hash_value(utils::StableHasher& h, const Caption& c) { c.elem.hash(h); }
inline void debug_value(std::string& out, const Caption& c) { gen::debug_value(out, c.elem); }
// The walks of the generated tables reach the caption element.
inline void visit_children(const Caption& c, void* ctx, ChildVisitor visit) { visit(ctx, c.elem); }

inline void hash_value(utils::StableHasher& h, VAlignment a) {
  h.write_u8(static_cast<std::uint8_t>(a));
}
inline void hash_value(utils::StableHasher& h, const Counter& c) { c.key.hash(h); }
inline void debug_value(std::string& out, const Counter& c) { c.debug(out); }
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

// The pattern "1", parsed once.
const std::optional<Numbering>& figure_default_numbering();

// The figure's scope: `caption`.
Scope figure_scope();

// The separator of the text language: an em space in Chinese, ".\u00a0\u2013 " in
// French, ". " in Russian, ": " otherwise; a styled caption separator wins over them.
Content caption_local_separator_in(const StyleChain& styles);

// The counter of all figures of one kind.
Counter figure_kind_counter(const FigureKind& kind);

}  // namespace morvane::library
