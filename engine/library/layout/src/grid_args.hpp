#pragma once
// The named arguments that grids and tables, and their cells, take alike: in the
// constructor they fill the element, in a set rule they also become style properties.

#include <optional>
#include <string_view>

#include "method_support.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/boxed.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/grid.hpp"

namespace morvane::library::grid_args {

template <class T>
void push(Styles& styles, Element elem, std::uint8_t field, const T& v, Span at) {
  styles.list.push_back(Style{elem, field, Cast<T>::into(v), at, {}});
}

// A slot is an optional field, inline or out of line (`std::optional<T>`, `Boxed<T>`).
template <class T, template <class> class Slot>
SourceResult<void> take(Args& args, std::string_view name, Slot<T>& slot, Styles* styles,
                        Element elem, std::uint8_t field) {
  const Span at = args.span();
  auto v = named<T>(args, name);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) return {};
  if (styles != nullptr) push(*styles, elem, field, **v, at);
  slot = std::move(**v);
  return {};
}

// The gutter fills both gutter fields where they are not given themselves, in the
// element and in a set rule alike; it is never stored.
template <class E>
SourceResult<E> element_named(Args& args, Styles* styles) {
  const Element elem = E::elem();
  E e;
  MORVANE_CHECK(take(args, "columns", e.columns, styles, elem, E::k_columns));
  MORVANE_CHECK(take(args, "rows", e.rows, styles, elem, E::k_rows));
  const Span gutter_at = args.span();
  MORVANE_TRY(gutter, named<TrackSizings>(args, "gutter"));
  MORVANE_CHECK(take(args, "column-gutter", e.column_gutter, styles, elem, E::k_column_gutter));
  if (!e.column_gutter && gutter) {
    e.column_gutter = *gutter;
    if (styles != nullptr) push(*styles, elem, E::k_column_gutter, *gutter, gutter_at);
  }
  MORVANE_CHECK(take(args, "row-gutter", e.row_gutter, styles, elem, E::k_row_gutter));
  if (!e.row_gutter && gutter) {
    e.row_gutter = *gutter;
    if (styles != nullptr) push(*styles, elem, E::k_row_gutter, *gutter, gutter_at);
  }
  MORVANE_CHECK(take(args, "inset", e.inset, styles, elem, E::k_inset));
  MORVANE_CHECK(take(args, "align", e.align, styles, elem, E::k_align));
  MORVANE_CHECK(take(args, "fill", e.fill, styles, elem, E::k_fill));
  MORVANE_CHECK(take(args, "stroke", e.stroke, styles, elem, E::k_stroke));
  return e;
}

template <class C>
SourceResult<C> cell_named(Args& args, Styles* styles) {
  const Element elem = C::elem();
  C e;
  MORVANE_CHECK(take(args, "x", e.x, styles, elem, C::k_x));
  MORVANE_CHECK(take(args, "y", e.y, styles, elem, C::k_y));
  MORVANE_CHECK(take(args, "colspan", e.colspan, styles, elem, C::k_colspan));
  MORVANE_CHECK(take(args, "rowspan", e.rowspan, styles, elem, C::k_rowspan));
  MORVANE_CHECK(take(args, "inset", e.inset, styles, elem, C::k_inset));
  MORVANE_CHECK(take(args, "align", e.align, styles, elem, C::k_align));
  MORVANE_CHECK(take(args, "fill", e.fill, styles, elem, C::k_fill));
  MORVANE_CHECK(take(args, "stroke", e.stroke, styles, elem, C::k_stroke));
  MORVANE_CHECK(take(args, "breakable", e.breakable, styles, elem, C::k_breakable));
  return e;
}

inline Value element_value(const ContentVtable& table) {
  Func f;
  f.set_element(&table);
  return Value(std::move(f));
}

inline HintedString refusal(const char* message, const char* hint = nullptr) {
  HintedString h(message);
  if (hint != nullptr) h.push_hint(SharedString(hint));
  return h;
}

}  // namespace morvane::library::grid_args
