// The cell grid's tracks, position queries, hash and listing.
#include <cassert>
#include <string>

#include "grid.hpp"
#include "table.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/layout/grid_resolve.hpp"

namespace morvane::library {
namespace {

using u64 = std::uint64_t;

// Interleaves the tracks with their gutters: with gutter, track i lands at index 2 * i and the
// gutter after it at 2 * i + 1, with none after the last. Three tracks become five entries, three
// without gutter.
std::vector<Sizing> expand(const std::vector<Sizing>& given, u64 count, const Sizing& fallback,
                           const std::vector<Sizing>& gutter, bool has_gutter) {
  std::vector<Sizing> out;
  // Leaving early at zero keeps 2 * count - 1 below from wrapping round to a huge reservation.
  if (count == 0) return out;
  out.reserve(has_gutter ? 2 * count - 1 : count);
  const Sizing zero = Sizing::rel(Rel{Ratio{}, Length{}});
  for (u64 i = 0; i < count; ++i) {
    // The last given track repeats for as long as needed: tracks a, b and a count of 4 give a, b,
    // b, b. The fallback serves an empty list only.
    out.push_back(given.empty() ? fallback : i < given.size() ? given[i] : given.back());
    if (has_gutter && i + 1 < count)
      out.push_back(gutter.empty() ? zero : i < gutter.size() ? gutter[i] : gutter.back());
  }
  return out;
}

// A broken condition raises an internal error that carries the condition's text, in every build,
// unlike the assert macro, which NDEBUG removes.
void must(bool ok, const char* what) {
  if (!ok) throw_internal(std::string("assertion failed: ") + what);
}

// A value's representation on one line of the listing.
std::string flat(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    // A line break and the indentation after it become one space, except just after an opening or
    // just before a closing parenthesis, where they vanish.
    if (i + 1 < text.size() && text[i + 1] != ')' && out.back() != '(') out += ' ';
  }
  // A trailing comma before the closing parenthesis is the multi-line form's.
  for (std::size_t at; (at = out.find(",)")) != std::string::npos;) out.erase(at, 1);
  return out;
}

std::string sizing_text(const Sizing& s) { return repr(Cast<Sizing>::into(s)); }

// The grid keeps strokes resolved, so a stroke is turned back into its unresolved form to be
// printed by the shared routine.
std::string stroke_text(const CellStroke& s) {
  if (!s) return "none";
  return stroke_repr(unresolve(**s));
}

std::string line_text(const GridLine& l) {
  std::string out = "start " + std::to_string(l.start) + ", end " +
                    (l.end ? std::to_string(*l.end) : std::string("none")) + ", " +
                    (l.position == LinePosition::Before ? "before" : "after") + ", stroke ";
  // A line that gave no stroke holds one with every part automatic, for layout to finish.
  if (!l.stroke) {
    out += "none";
  } else if (*l.stroke == ResolvedStroke{}) {
    out += "auto";
  } else {
    out += stroke_repr(unresolve(*l.stroke));
  }
  return out;
}

// A short form of a cell's body for the listing.
std::string body_text(const Content& cell) {
  const Content& body =
      cell.is<TableCell>() ? cell.elem_data<TableCell>().body : cell.elem_data<GridCell>().body;
  std::string text = plain_text(body);
  // The limit counts bytes: a text of 25 or more keeps its first 21 and gains three dots, which
  // makes 24.
  if (text.size() > 24) text = text.substr(0, 21) + "...";
  return repr(Value(Str{SharedString(text)}));
}

// The fields the resolver wrote back, whichever cell element it was.
template <class C>
std::string written_back(const C& w) {
  // Alignment and inset are dereferenced unchecked, so the cell must have been through the
  // resolver, which writes both into every cell it resolves.
  std::string out = " align " + flat(repr(Cast<Smart<Alignment>>::into(*w.align)));
  out += " inset " + flat(repr(Cast<GridInset>::into(w.inset->custom_value())));
  if constexpr (std::is_same_v<C, TableCell>) {
    out += " kind ";
    out += w.kind && w.kind->is_custom() ? describe(w.kind->custom_value()) : std::string("auto");
  }
  return out;
}

}  // namespace

// The entries arrive row-major without gutter and stay so, while the track lists get gutter tracks
// woven in. Position queries have to translate between the two countings.
CellGrid CellGrid::new_internal(const TrackSizings& columns, const TrackSizings& rows,
                                const TrackSizings& column_gutter, const TrackSizings& row_gutter,
                                std::vector<std::vector<GridLine>> vlines,
                                std::vector<std::vector<GridLine>> hlines,
                                std::vector<Repeatable<GridHeaderRows>> headers,
                                std::optional<Repeatable<GridFooterRows>> footer,
                                std::vector<GridEntry> entries) {
  CellGrid g;
  const u64 c = columns.tracks.empty() ? 1 : columns.tracks.size();
  // Entries that fill a row only partly still need that row: 7 entries in 3 columns give (7 + 2) /
  // 3 = 3 rows. More row tracks than that win, which leaves positions without an entry.
  const u64 r = std::max<u64>(rows.tracks.size(), (entries.size() + c - 1) / c);
  // One flag covers both axes. Gutter given for the columns alone still puts zero-sized gutter
  // tracks between the rows, so halving a coordinate works the same way on either axis.
  g.has_gutter = !column_gutter.tracks.empty() || !row_gutter.tracks.empty();
  g.cols = expand(columns.tracks, c, Sizing::automatic(), column_gutter.tracks, g.has_gutter);
  g.rows = expand(rows.tracks, r, Sizing::automatic(), row_gutter.tracks, g.has_gutter);
  g.vlines = std::move(vlines);
  g.hlines = std::move(hlines);
  g.headers = std::move(headers);
  g.footer = std::move(footer);
  g.entries = std::move(entries);
  return g;
}

u64 CellGrid::columns_without_gutter() const {
  // With gutter, n columns are held as 2 * n - 1 tracks, so 5 / 2 + 1 gives back 3. This relies on
  // there being at least one column.
  return has_gutter ? cols.size() / 2 + 1 : cols.size();
}

const GridEntry* CellGrid::entry(u64 x, u64 y) const {
  must(x < cols.size(), "x < self.cols.len()");
  must(y < rows.size(), "y < self.rows.len()");
  u64 index;
  if (has_gutter) {
    // Odd coordinates are gutter tracks, which hold no entry. Even ones are halved: with 3
    // columns, (4, 2) becomes 2 + 1 * 3 = entry 5.
    if (x % 2 != 0 || y % 2 != 0) return nullptr;
    index = x / 2 + (y / 2) * columns_without_gutter();
  } else {
    index = x + y * cols.size();
  }
  return index < entries.size() ? &entries[index] : nullptr;
}

// Null stands for three cases here: a gutter position, a position past the entries, and one merged
// into another cell.
const GridCellEntry* CellGrid::cell(u64 x, u64 y) const {
  const GridEntry* e = entry(x, y);
  return e != nullptr ? e->cell() : nullptr;
}

std::optional<std::pair<u64, u64>> CellGrid::parent_cell_position(u64 x, u64 y) const {
  const GridEntry* e = entry(x, y);
  if (e == nullptr) return std::nullopt;
  if (e->cell() != nullptr) return std::pair{x, y};
  // A merged entry holds its parent's index in the gutterless counting. Index 5 in 3 columns is
  // (2, 1), doubled to (4, 2) when there is gutter.
  const u64 p = *e->parent();
  const u64 c = columns_without_gutter();
  const u64 k = has_gutter ? 2 : 1;
  return std::pair{(p % c) * k, (p / c) * k};
}

// Answers for gutter positions too: a gutter inside a merged cell belongs to that cell, one
// between separate cells to none.
std::optional<std::pair<u64, u64>> CellGrid::effective_parent_cell_position(u64 x, u64 y) const {
  if (!has_gutter) return parent_cell_position(x, y);
  must(x < cols.size(), "x < self.cols.len()");
  must(y < rows.size(), "y < self.rows.len()");
  // An odd coordinate moves on to the next real track, whose cell covers the gutter only if it
  // began before it.
  const u64 xe = x + x % 2;
  const u64 ye = y + y % 2;
  if (xe >= cols.size() || ye >= rows.size()) return std::nullopt;
  auto p = parent_cell_position(xe, ye);
  // For x = 1 the lookup is at 2. A cell spanning from column 0 has its parent at 0 and is
  // returned; a cell starting at 2 is refused because 2 > 1.
  if (!p || p->first > x || p->second > y) return std::nullopt;
  return p;
}

void CellGrid::hash(utils::StableHasher& h) const {
  using utils::hash_value;
  // Each list is preceded by its length and each optional part by a presence byte, so neighbouring
  // lists of different lengths cannot feed the hasher the same sequence.
  h.write_u64(entries.size());
  for (const auto& e : entries) {
    if (const GridCellEntry* c = e.cell()) {
      h.write_u8(0);
      c->body.hash(h);
      hash_value(h, c->fill);
      h.write_u64(c->colspan);
      h.write_u64(c->rowspan);
      for (const CellStroke* s :
           {&c->stroke->left, &c->stroke->top, &c->stroke->right, &c->stroke->bottom}) {
        h.write_u8(*s ? 1 : 0);
        if (*s) hash_value(h, unresolve(***s));
      }
      for (bool b : {c->stroke_overridden.left, c->stroke_overridden.top,
                     c->stroke_overridden.right, c->stroke_overridden.bottom})
        h.write_u8(b ? 1 : 0);
      h.write_u8(c->breakable ? 1 : 0);
    } else {
      h.write_u8(1);
      h.write_u64(*e.parent());
    }
  }
  for (const auto* list : {&cols, &rows}) {
    h.write_u64(list->size());
    for (const auto& s : *list) hash_value(h, s);
  }
  for (const auto* lines : {&vlines, &hlines}) {
    h.write_u64(lines->size());
    for (const auto& border : *lines) {
      h.write_u64(border.size());
      for (const auto& l : border) {
        h.write_u64(l.index);
        h.write_u64(l.start);
        // A missing end is written as 0, which an end given to the resolver cannot be, since it
        // comes from a NonZero.
        h.write_u64(l.end.value_or(0));
        h.write_u8(l.stroke ? 1 : 0);
        if (l.stroke) hash_value(h, unresolve(*l.stroke));
        h.write_u8(static_cast<std::uint8_t>(l.position));
      }
    }
  }
  h.write_u64(headers.size());
  for (const auto& hd : headers) {
    h.write_u64(hd.inner.start);
    h.write_u64(hd.inner.end);
    h.write_u32(hd.inner.level);
    h.write_u8(hd.inner.short_lived ? 1 : 0);
    h.write_u8(hd.repeated ? 1 : 0);
  }
  h.write_u8(footer ? 1 : 0);
  if (footer) {
    h.write_u64(footer->inner.start);
    h.write_u64(footer->inner.end);
    h.write_u8(footer->repeated ? 1 : 0);
  }
  h.write_u8(has_gutter ? 1 : 0);
}

std::string CellGrid::describe() const {
  std::string out;
  const auto tracks = [&](const char* name, const std::vector<Sizing>& list) {
    out += name;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : " ") + sizing_text(list[i]);
    out += '\n';
  };
  tracks("cols:", cols);
  tracks("rows:", rows);
  out += std::string("gutter: ") + (has_gutter ? "yes" : "no") + '\n';
  // Cells and borders are listed in gutterless positions, whereas the tracks above and the header
  // and footer ranges below are printed as stored, gutter tracks counted.
  const u64 c = columns_without_gutter();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += "(" + std::to_string(i % c) + ", " + std::to_string(i / c) + ") ";
    const GridCellEntry* cell = entries[i].cell();
    if (cell == nullptr) {
      const u64 p = *entries[i].parent();
      out += "merged into (" + std::to_string(p % c) + ", " + std::to_string(p / c) + ")\n";
      continue;
    }
    out += body_text(cell->body);
    out += " span " + std::to_string(cell->colspan) + "x" + std::to_string(cell->rowspan);
    out += " fill " + (cell->fill ? repr(Cast<Paint>::into(*cell->fill)) : std::string("none"));
    out += cell->body.is<TableCell>() ? written_back(cell->body.elem_data<TableCell>())
                                      : written_back(cell->body.elem_data<GridCell>());
    out += " breakable " + std::string(cell->breakable ? "yes" : "no") + '\n';
    // These three arrays are read with one index, so their order of sides must stay the same.
    const char* names[] = {"left", "top", "right", "bottom"};
    const CellStroke* sides[] = {&cell->stroke->left, &cell->stroke->top, &cell->stroke->right,
                                 &cell->stroke->bottom};
    const bool over[] = {cell->stroke_overridden.left, cell->stroke_overridden.top,
                         cell->stroke_overridden.right, cell->stroke_overridden.bottom};
    out += "  stroke";
    for (int s = 0; s < 4; ++s) {
      out += std::string(s ? ", " : " ") + names[s] + " " + stroke_text(*sides[s]);
      if (over[s]) out += " (own)";
    }
    out += '\n';
  }
  const auto lines = [&](const char* name, const std::vector<std::vector<GridLine>>& list) {
    // The border number is the place in the outer list; the resolver files each line under its own
    // index, so the two agree.
    for (std::size_t b = 0; b < list.size(); ++b) {
      for (const auto& l : list[b])
        out += std::string(name) + " " + std::to_string(b) + ": " + line_text(l) + '\n';
    }
  };
  lines("hline", hlines);
  lines("vline", vlines);
  for (const auto& h : headers) {
    out += "header rows " + std::to_string(h.inner.start) + ".." + std::to_string(h.inner.end) +
           " level " + std::to_string(h.inner.level) + (h.repeated ? " repeated" : "") +
           (h.inner.short_lived ? " short-lived" : "") + '\n';
  }
  if (footer) {
    out += "footer rows " + std::to_string(footer->inner.start) + ".." +
           std::to_string(footer->inner.end) + (footer->repeated ? " repeated" : "") + '\n';
  }
  return out;
}

// Hashes the grid's contents, not its address, so separately built equal grids hash alike. An
// empty handle writes a lone 0.
void hash_value(utils::StableHasher& h, const CellGridHandle& g) {
  h.write_u8(g.grid ? 1 : 0);
  if (g.grid) g.grid->hash(h);
}

void debug_value(std::string& out, const CellGridHandle& g) {
  // The count includes merged positions, so it can exceed the number of cells.
  out += g.grid ? "CellGrid(" + std::to_string(g.grid->entries.size()) + " entries)" : "None";
}

}  // namespace morvane::library
