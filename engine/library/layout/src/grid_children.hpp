#pragma once
// What grids and tables do alike with their children, told apart only by which five
// elements are their own: each keeps its own lines, cells, headers and footers, wraps any
// other content in its own cell, and refuses the other's elements by name with a hint to
// its own, so that a mix-up is caught where it is written and not in the layout.

#include <string>
#include <string_view>

#include "grid.hpp"
#include "grid_args.hpp"
#include "morvane/library/layout/grid.hpp"
#include "morvane/library/model/table.hpp"
#include "table.hpp"

namespace morvane::library::grid_children {

struct GridParts {
  using Header = GridHeader;
  using Footer = GridFooter;
  using Cell = GridCell;
  using HLine = GridHLine;
  using VLine = GridVLine;
  using Item = GridItem;
  using Child = GridChild;
  static constexpr std::string_view name = "grid";
};

struct TableParts {
  using Header = TableHeader;
  using Footer = TableFooter;
  using Cell = TableCell;
  using HLine = TableHLine;
  using VLine = TableVLine;
  using Item = TableItem;
  using Child = TableChild;
  static constexpr std::string_view name = "table";
};

// Refuses the other's `part` where one of the own is meant, as in "cannot use
// `table.cell` as a grid cell".
template <class Own, class Other>
HintedString foreign(std::string_view part, std::string_view as) {
  HintedString h(std::string("cannot use `") + std::string(Other::name) + "." + std::string(part) +
                 "` as a " + std::string(Own::name) + " " + std::string(as));
  h.push_hint(SharedString(std::string("use `") + std::string(Own::name) + "." + std::string(part) +
                           "` instead"));
  return h;
}

// A child of a header or a footer, or an item of the grid itself. Headers and footers
// do not nest, whichever element they belong to.
template <class Own, class Other>
HintedStrResult<typename Own::Item> item_of(Content c) {
  using K = GridItem::Kind;
  using Item = typename Own::Item;
  if (c.is<GridHeader>())
    return std::unexpected(
        HintedString("cannot place a grid header within another header or footer"));
  if (c.is<TableHeader>())
    return std::unexpected(
        HintedString("cannot place a table header within another header or footer"));
  if (c.is<GridFooter>())
    return std::unexpected(
        HintedString("cannot place a grid footer within another footer or header"));
  if (c.is<TableFooter>())
    return std::unexpected(
        HintedString("cannot place a table footer within another footer or header"));
  if (c.is<typename Other::Cell>()) return std::unexpected(foreign<Own, Other>("cell", "cell"));
  if (c.is<typename Other::HLine>()) return std::unexpected(foreign<Own, Other>("hline", "line"));
  if (c.is<typename Other::VLine>()) return std::unexpected(foreign<Own, Other>("vline", "line"));
  if (c.is<typename Own::HLine>()) return Item{K::HLine, std::move(c)};
  if (c.is<typename Own::VLine>()) return Item{K::VLine, std::move(c)};
  if (c.is<typename Own::Cell>()) return Item{K::Cell, std::move(c)};
  const Span span = c.span();
  typename Own::Cell cell;
  cell.body = std::move(c);
  return Item{K::Cell, Content::make(std::move(cell)).spanned(span)};
}

template <class Own, class Other>
HintedStrResult<typename Own::Child> child_of(Content c) {
  using K = GridChild::Kind;
  using Child = typename Own::Child;
  if (c.is<typename Other::Header>())
    return std::unexpected(foreign<Own, Other>("header", "header"));
  if (c.is<typename Other::Footer>())
    return std::unexpected(foreign<Own, Other>("footer", "footer"));
  if (c.is<typename Own::Header>()) return Child{K::Header, GridItem::Kind::Cell, std::move(c)};
  if (c.is<typename Own::Footer>()) return Child{K::Footer, GridItem::Kind::Cell, std::move(c)};
  auto item = item_of<Own, Other>(std::move(c));
  if (!item) return std::unexpected(std::move(item.error()));
  return Child{K::Item, item->kind, std::move(item->elem)};
}

// The cast of a child from a value: content first, then `convert`.
template <class T, class Convert>
HintedStrResult<T> from_content(const Value& v, Convert convert) {
  if (!Cast<Content>::castable(v)) return std::unexpected(Cast<T>::info().error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  return convert(std::move(*c));
}

// The grid or the table with its named arguments and its children.
template <class E, class Child>
SourceResult<Content> construct(Args& args) {
  MORVANE_TRY(e, grid_args::element_named<E>(args, nullptr));
  MORVANE_TRY(children, all<Child>(args));
  e.children = std::move(children);
  return Content::make(std::move(e));
}

template <class E>
SourceResult<Styles> set(Args& args) {
  Styles styles;
  MORVANE_CHECK(grid_args::element_named<E>(args, &styles));
  return styles;
}

template <class Parts>
Scope scope() {
  Scope s = Scope::deduplicating();
  s.define("cell", grid_args::element_value(Parts::Cell::table()));
  s.define("hline", grid_args::element_value(Parts::HLine::table()));
  s.define("vline", grid_args::element_value(Parts::VLine::table()));
  s.define("header", grid_args::element_value(Parts::Header::table()));
  s.define("footer", grid_args::element_value(Parts::Footer::table()));
  return s;
}

}  // namespace morvane::library::grid_children
