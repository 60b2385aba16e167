// Table structure: a table's cells, gathered while it was drawn, are placed by their
// grid position into rows and, where the rows allow it, header, body and footer row
// groups; header cells get ids and a scope, and every cell the ids of the header cells
// that describe it, so that a reader can announce them with each cell.

#include <algorithm>
#include <array>
#include <string>

#include "tags.hpp"

namespace morvane::pdf {

namespace {

namespace lib = library;
using Kind = lib::TableCellKind::Kind;
using Scope = lib::TableHeaderScope;

// Tables whose grid would be larger than this get no row structure, only their cells.
constexpr std::uint64_t kMaxPositions = std::uint64_t{1} << 26;

std::string cell_id(std::uint32_t table, std::uint64_t x, std::uint64_t y) {
  return "U" + std::to_string(table) + "x" + std::to_string(x) + "y" + std::to_string(y);
}

// One open entry of a header stack: the ids of same-level headers, and the header block
// (a run of header rows) it was made in, if any.
struct HeaderCells {
  std::vector<std::string> ids;
  std::uint32_t level = 1;
  bool in_header_rows = false;
  std::uint64_t block_start = 0, block_end = 0;
};

void receive(std::vector<std::string>& headers, const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    if (std::find(headers.begin(), headers.end(), id) == headers.end()) headers.push_back(id);
}

pdfw::TagAttr table_attr(std::string key, std::string name_value) {
  pdfw::TagAttr a;
  a.owner = pdfw::TagAttr::Owner::Table;
  a.key = std::move(key);
  a.kind = pdfw::TagAttr::Kind::Name;
  a.name = std::move(name_value);
  return a;
}
pdfw::TagAttr table_number(std::string key, std::uint64_t v) {
  pdfw::TagAttr a;
  a.owner = pdfw::TagAttr::Owner::Table;
  a.key = std::move(key);
  a.kind = pdfw::TagAttr::Kind::Number;
  a.number = static_cast<float>(v);
  return a;
}

pdfw::TagAttr layout_attr(std::string key, pdfw::TagAttr::Kind kind) {
  pdfw::TagAttr a;
  a.owner = pdfw::TagAttr::Owner::Layout;
  a.key = std::move(key);
  a.kind = kind;
  return a;
}

// One side of a cell: its stroke (none: no line) and who set it: 0 the table, 1 the
// cell itself, 2 a line.
struct Side {
  const lib::ResolvedStroke* stroke = nullptr;
  std::uint8_t priority = 0;
};
enum : std::size_t { kLeft, kTop, kRight, kBottom };

bool same_stroke(const lib::ResolvedStroke* a, const lib::ResolvedStroke* b) {
  return a == b || (a != nullptr && b != nullptr && *a == *b);
}

std::optional<std::vector<float>> rgb_of(const lib::Paint& p) {
  if (!p.is_solid()) return std::nullopt;
  const auto c = lib::color_to_rgb(std::get<0>(p.v)).c;
  return std::vector<float>{c[0], c[1], c[2]};
}

}  // namespace

void TagBuilder::table_borders(const TableState& t, std::uint64_t w, std::uint64_t h) {
  if (!t.grid) return;
  const lib::CellGrid& g = *t.grid;
  // Past this many positions the borders are left out: their sides would cost some 70
  // bytes a position on top of the grid itself.
  constexpr std::uint64_t kMaxBorderPositions = std::uint64_t{1} << 21;
  if (w * h > kMaxBorderPositions) return;
  if (g.columns_without_gutter() != w || g.entries.size() != w * h) return;
  // Each position's cell, by the index of its top-left position.
  std::vector<std::uint64_t> owner(w * h);
  for (std::uint64_t i = 0; i < owner.size(); ++i) {
    const auto parent = g.entries[i].parent();
    owner[i] = parent ? *parent : i;
    if (owner[i] >= owner.size() || g.entries[owner[i]].cell() == nullptr) return;
  }
  std::vector<std::array<Side, 4>> sides(w * h);
  for (std::uint64_t i = 0; i < owner.size(); ++i) {
    const lib::GridCellEntry* cell = g.entries[i].cell();
    if (cell == nullptr) continue;
    const lib::CellStroke* strokes[4] = {&cell->stroke->left, &cell->stroke->top,
                                         &cell->stroke->right, &cell->stroke->bottom};
    const bool overridden[4] = {cell->stroke_overridden.left, cell->stroke_overridden.top,
                                cell->stroke_overridden.right, cell->stroke_overridden.bottom};
    for (std::size_t k = 0; k < 4; ++k) {
      const lib::CellStroke& cs = *strokes[k];
      sides[i][k] =
          Side{cs && *cs ? cs->get() : nullptr, overridden[k] ? std::uint8_t{1} : std::uint8_t{0}};
    }
  }
  // Lines on a border set the sides of the cells they touch: the row (or column) after
  // the border when they lie after its track, else the one before; the outer borders
  // have only one. A line after the last track sets the last cells' far sides.
  const auto apply = [&](const std::vector<std::vector<lib::GridLine>>& borders, bool horizontal) {
    const std::uint64_t across = horizontal ? h : w;  // tracks the border index counts
    const std::uint64_t along = horizontal ? w : h;
    for (const auto& border : borders)
      for (const lib::GridLine& l : border) {
        std::uint64_t track = 0;
        bool before_side = true;  // top or left
        if (l.index == 0) {
          track = 0;
        } else if (l.position == lib::LinePosition::After && l.index + 1 != across &&
                   l.index < across) {
          track = l.index;
        } else {
          track = std::min(l.index, across) - 1;
          before_side = false;
        }
        if (track >= across) continue;
        const std::size_t k =
            horizontal ? (before_side ? kTop : kBottom) : (before_side ? kLeft : kRight);
        const std::uint64_t end = std::min(l.end.value_or(along), along);
        for (std::uint64_t a = l.start; a < end; ++a) {
          const std::uint64_t pos = horizontal ? track * w + a : a * w + track;
          sides[owner[pos]][k] = Side{l.stroke ? &*l.stroke : nullptr, 2};
        }
      }
  };
  apply(g.hlines, true);
  apply(g.vlines, false);
  // Where two cells meet, one side wins for both: the one set more strongly, else the
  // right (or lower) cell's.
  const auto meet = [&](Side& first, Side& second) {
    if (same_stroke(first.stroke, second.stroke)) return;
    if (first.priority > second.priority) {
      second = first;
    } else {
      first = second;
    }
  };
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x + 1 < w; ++x) {
      const auto a = owner[y * w + x], b = owner[y * w + x + 1];
      if (a != b) meet(sides[a][kRight], sides[b][kLeft]);
    }
  for (std::uint64_t y = 0; y + 1 < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      const auto a = owner[y * w + x], b = owner[(y + 1) * w + x];
      if (a != b) meet(sides[a][kBottom], sides[b][kTop]);
    }
  // The table's border: the stroke most sides have (the first met among equals), its
  // thickness only when every side has it.
  std::vector<std::pair<const lib::ResolvedStroke*, std::uint64_t>> counts;
  for (std::uint64_t i = 0; i < owner.size(); ++i) {
    if (owner[i] != i) continue;
    for (const Side& s : sides[i]) {
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](const auto& c) { return same_stroke(c.first, s.stroke); });
      if (it == counts.end()) {
        counts.emplace_back(s.stroke, 1);
      } else {
        ++it->second;
      }
    }
  }
  std::optional<float> table_thickness;
  std::optional<std::vector<float>> table_color;
  if (!counts.empty()) {
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most->first != nullptr) {
      const lib::FixedStroke fixed = lib::unwrap_or_default(*most->first);
      if (counts.size() == 1) table_thickness = static_cast<float>(fixed.thickness.to_pt());
      table_color = rgb_of(fixed.paint);
    }
  }
  auto& table = tree_.nodes[t.node].attrs;
  if (table_thickness) {
    auto a = layout_attr("BorderThickness", pdfw::TagAttr::Kind::Number);
    a.number = *table_thickness;
    table.push_back(std::move(a));
  }
  // The colour once per side: some readers take no single colour for a table.
  if (table_color) {
    auto a = layout_attr("BorderColor", pdfw::TagAttr::Kind::NumberLists);
    a.lists.assign(4, *table_color);
    table.push_back(std::move(a));
  }

  for (const CellInfo& c : t.cells) {
    const std::uint64_t i = c.y * w + c.x;
    if (i >= owner.size() || owner[i] != i) continue;
    auto& attrs = tree_.nodes[c.node].attrs;
    std::array<std::optional<lib::FixedStroke>, 4> fixed;
    for (std::size_t k = 0; k < 4; ++k)
      if (sides[i][k].stroke != nullptr) fixed[k] = lib::unwrap_or_default(*sides[i][k].stroke);
    const bool any =
        std::any_of(fixed.begin(), fixed.end(), [](const auto& f) { return f.has_value(); });
    if (any) {
      auto style = layout_attr("BorderStyle", pdfw::TagAttr::Kind::Names);
      for (const auto& f : fixed)
        style.strings.push_back(!f ? "None" : f->dash ? "Dashed" : "Solid");
      attrs.push_back(std::move(style));
      auto thick = layout_attr("BorderThickness", pdfw::TagAttr::Kind::Numbers);
      bool differs = !table_thickness;
      for (const auto& f : fixed) {
        const float v = f ? static_cast<float>(f->thickness.to_pt()) : 0.0F;
        thick.numbers.push_back(v);
        if (f && table_thickness && v != *table_thickness) differs = true;
      }
      if (differs) attrs.push_back(std::move(thick));
      std::array<std::optional<std::vector<float>>, 4> colors;
      for (std::size_t k = 0; k < 4; ++k)
        if (fixed[k]) colors[k] = rgb_of(fixed[k]->paint);
      const auto first = std::find_if(colors.begin(), colors.end(),
                                      [](const auto& col) { return col.has_value(); });
      if (first != colors.end()) {
        bool color_differs = !table_color;
        for (const auto& col : colors)
          if (col && table_color && *col != *table_color) color_differs = true;
        if (color_differs) {
          auto a = layout_attr("BorderColor", pdfw::TagAttr::Kind::NumberLists);
          for (const auto& col : colors) a.lists.push_back(col ? *col : **first);
          attrs.push_back(std::move(a));
        }
      }
    }
    if (const auto& fill = g.entries[i].cell()->fill)
      if (auto rgb = rgb_of(*fill)) {
        auto a = layout_attr("BackgroundColor", pdfw::TagAttr::Kind::Numbers);
        a.numbers = std::move(*rgb);
        attrs.push_back(std::move(a));
      }
  }
}

void TagBuilder::build_table(TableState& t) {
  auto& cells = t.cells;
  const auto append_to_table = [&](std::size_t node) {
    tree_.nodes[t.node].kids.push_back({pdfw::TagKid::Kind::Node, node});
  };
  std::uint64_t w = 0, h = 0;
  for (const CellInfo& c : cells) {
    w = std::max(w, c.x + c.colspan);
    h = std::max(h, c.y + c.rowspan);
  }
  // The grid: each position's cell. A hole, a cell met twice at a position, or a grid
  // too large leaves the cells in reading order without rows.
  std::vector<std::uint32_t> grid;
  constexpr std::uint32_t kNone = UINT32_MAX;
  bool holes = cells.empty() || w == 0 || h == 0 || w > kMaxPositions / h || cells.size() >= kNone;
  if (!holes) {
    grid.assign(w * h, kNone);
    for (std::uint32_t i = 0; i < cells.size() && !holes; ++i) {
      const CellInfo& c = cells[i];
      for (std::uint64_t y = c.y; y < c.y + c.rowspan && !holes; ++y)
        for (std::uint64_t x = c.x; x < c.x + c.colspan; ++x) {
          auto& slot = grid[y * w + x];
          if (slot != kNone) {
            holes = true;
            break;
          }
          slot = i;
        }
    }
    if (!holes) holes = std::find(grid.begin(), grid.end(), kNone) != grid.end();
  }
  if (holes) {
    std::vector<std::uint32_t> order(cells.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::pair(cells[a].y, cells[a].x) < std::pair(cells[b].y, cells[b].x);
    });
    for (auto i : order) append_to_table(cells[i].node);
    cells.clear();
    return;
  }
  const auto at = [&](std::uint64_t x, std::uint64_t y) -> CellInfo& {
    return cells[grid[y * w + x]];
  };

  // Row kinds, and whether the rows can be grouped.
  std::vector<lib::TableCellKind> row_kind(h);
  bool groups = true, any_data = false, any_other = false;
  for (std::uint64_t y = 0; y < h; ++y) {
    const lib::TableCellKind first = at(0, y).kind;
    row_kind[y] = first;
    bool ok = true;
    for (std::uint64_t x = 0; x < w && ok; ++x) {
      const lib::TableCellKind k = at(x, y).kind;
      if (first.kind == Kind::Header) {
        ok = first.scope == Scope::Column && k.kind == Kind::Header && k.scope == Scope::Column &&
             k.level == first.level;
      } else {
        ok = k.kind == first.kind;
      }
    }
    if (!ok) {
      groups = false;
      break;
    }
    (first.kind == Kind::Data ? any_data : any_other) = true;
  }
  groups = groups && any_data && any_other;
  // Header blocks: runs of rows made only of column headers of one level.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> block(h, {0, 0});
  std::vector<bool> in_block(h, false);
  for (std::uint64_t y = 0; y < h;) {
    const auto is_header_row = [&](std::uint64_t r) {
      for (std::uint64_t x = 0; x < w; ++x) {
        const auto& k = at(x, r).kind;
        if (k.kind != Kind::Header || k.scope != Scope::Column) return false;
      }
      return true;
    };
    if (!is_header_row(y)) {
      ++y;
      continue;
    }
    std::uint64_t end = y;
    while (end < h && is_header_row(end)) ++end;
    for (std::uint64_t r = y; r < end; ++r) {
      in_block[r] = true;
      block[r] = {y, end};
    }
    y = end;
  }

  std::vector<std::vector<std::string>> headers(cells.size());
  const auto index_of = [&](const CellInfo& c) {
    return static_cast<std::size_t>(&c - cells.data());
  };
  // One walk along a column (or a row): headers of the given scopes stack by level, and
  // every other cell receives the ids of the innermost one.
  const auto walk = [&](bool columns, std::uint64_t line) {
    std::vector<HeaderCells> stack;
    const std::uint64_t n = columns ? h : w;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t x = columns ? line : i, y = columns ? i : line;
      CellInfo& c = at(x, y);
      const std::size_t ci = index_of(c);
      const bool takes_part =
          c.kind.kind == Kind::Header &&
          (c.kind.scope == Scope::Both || c.kind.scope == (columns ? Scope::Column : Scope::Row));
      if (!takes_part) {
        if (!stack.empty()) receive(headers[ci], stack.back().ids);
        continue;
      }
      const std::string id = cell_id(t.id, c.x, c.y);
      while (!stack.empty() && stack.back().level > c.kind.level) stack.pop_back();
      const bool here_in_block = columns && in_block[y];
      if (!stack.empty() && stack.back().level == c.kind.level) {
        HeaderCells& top = stack.back();
        if (top.in_header_rows && c.y >= top.block_start && c.y < top.block_end) {
          if (std::find(top.ids.begin(), top.ids.end(), id) == top.ids.end()) top.ids.push_back(id);
        } else {
          top = HeaderCells{{id}, c.kind.level, here_in_block, block[y].first, block[y].second};
        }
      } else {
        stack.push_back(
            HeaderCells{{id}, c.kind.level, here_in_block, block[y].first, block[y].second});
      }
      if (stack.size() >= 2) receive(headers[ci], stack[stack.size() - 2].ids);
    }
  };
  for (std::uint64_t x = 0; x < w; ++x) walk(true, x);
  for (std::uint64_t y = 0; y < h; ++y) walk(false, y);

  // The cells' final tags.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellInfo& c = cells[i];
    pdfw::TagNode& node = tree_.nodes[c.node];
    node.attrs.clear();
    if (c.kind.kind == Kind::Header) {
      node.role = "TH";
      node.id = cell_id(t.id, c.x, c.y);
      node.attrs.push_back(table_attr("Scope", c.kind.scope == Scope::Both     ? "Both"
                                               : c.kind.scope == Scope::Column ? "Column"
                                                                               : "Row"));
    } else {
      node.role = "TD";
    }
    if (!headers[i].empty()) {
      pdfw::TagAttr a;
      a.owner = pdfw::TagAttr::Owner::Table;
      a.key = "Headers";
      a.kind = pdfw::TagAttr::Kind::Strings;
      a.strings = std::move(headers[i]);
      node.attrs.push_back(std::move(a));
    }
    if (c.rowspan != 1) node.attrs.push_back(table_number("RowSpan", c.rowspan));
    if (c.colspan != 1) node.attrs.push_back(table_number("ColSpan", c.colspan));
  }

  table_borders(t, w, h);

  // Rows, in row groups where the rows allow them; a cell belongs to its first row.
  std::optional<std::size_t> group;
  Kind opened = Kind::Data;
  for (std::uint64_t y = 0; y < h; ++y) {
    std::size_t parent = t.node;
    if (groups) {
      const Kind r = row_kind[y].kind;
      bool open_new = !group;
      if (group) {
        if (opened == Kind::Data)
          open_new = r != Kind::Data;
        else if (opened == Kind::Footer)
          open_new = r != Kind::Footer;
        else
          open_new = r != Kind::Header;
      }
      if (open_new) {
        const char* role = r == Kind::Header ? "THead" : r == Kind::Footer ? "TFoot" : "TBody";
        // After a footer, headers and data rows open a body; after a header or data,
        // a header row opens a new body too.
        if (group && r == Kind::Header) role = "TBody";
        group = add_node(role);
        append_to_table(*group);
        opened = r;
      }
      parent = *group;
    }
    const std::size_t row = add_node("TR");
    tree_.nodes[parent].kids.push_back({pdfw::TagKid::Kind::Node, row});
    for (std::uint64_t x = 0; x < w; ++x) {
      const CellInfo& c = at(x, y);
      if (c.x == x && c.y == y) tree_.nodes[row].kids.push_back({pdfw::TagKid::Kind::Node, c.node});
    }
  }
  cells.clear();
}

}  // namespace morvane::pdf
