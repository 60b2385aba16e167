// Tables: column specs, cell specifiers with spans, alignment and style, header and footer
// rows, and the comma- and colon-separated formats.

#include <algorithm>
#include <charconv>

#include "quarnel/asciidoc/parser.hpp"
#include "state.hpp"
#include "text.hpp"

namespace quarnel::asciidoc::detail {

namespace {

// Column and row counts are cut here: a spec cannot ask for more cells than a document
// could write.
constexpr std::uint32_t kMaxSpan = 1000;
constexpr std::uint32_t kMaxColumns = 1000;

// Reads `s` as a whole: empty text, a zero, a stray character or a value too large for 32 bits all
// give `fallback`, while a readable large number is cut, so "5000" gives 1000. The fallback itself
// is not cut, which lets a caller pass 0 to mean "not a number".
std::uint32_t number(std::string_view s, std::uint32_t fallback) {
  std::uint32_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || p != s.data() + s.size() || n == 0) return fallback;
  return std::min(n, kMaxSpan);
}

std::optional<HAlign> halign(char c) {
  switch (c) {
    case '<':
      return HAlign::Left;
    case '^':
      return HAlign::Center;
    case '>':
      return HAlign::Right;
    default:
      return std::nullopt;
  }
}

bool style_letter(char c) { return std::string_view("adehlmsv").find(c) != std::string_view::npos; }

// The defaults are what a cell without a specifier gets. A `style` of 0 means none was written,
// which lets the column's style apply.
struct Spec {
  std::uint32_t repeat = 1, colspan = 1, rowspan = 1;
  std::optional<HAlign> align;
  char style = 0;
};

// A cell specifier, e.g. "2+", ".3+", "2.3+^.^h", "3*", "a".
bool cell_spec(std::string_view s, Spec& spec) {
  if (s.empty()) return false;
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t b = i;
    while (i < s.size() && text::is_digit(s[i])) ++i;
    return s.substr(b, i - b);
  };
  const std::size_t save = i;
  std::string_view a = digits();
  std::string_view b;
  if (i < s.size() && s[i] == '.') {
    ++i;
    b = digits();
    // A dot with no digits after it does not start a row span, so reading goes back to the start:
    // in ".^h" the dot belongs to the vertical alignment read further down.
    if (b.empty()) i = save;
  }
  if (i < s.size() && s[i] == '+' && (!a.empty() || !b.empty())) {
    spec.colspan = a.empty() ? 1 : number(a, 1);
    spec.rowspan = b.empty() ? 1 : number(b, 1);
    ++i;
  } else if (i < s.size() && s[i] == '*' && !a.empty() && b.empty()) {
    spec.repeat = number(a, 1);
    ++i;
  } else {
    // Digits count only when "+" or "*" follows. Otherwise they are given back, nothing below
    // accepts them, and a text such as "12" is refused as a specifier.
    i = save;
  }
  if (i < s.size()) {
    if (auto h = halign(s[i])) {
      spec.align = h;
      ++i;
    }
  }
  // The vertical alignment is stepped over, not stored; without this step ".^" would make the
  // whole specifier fail.
  if (i + 1 < s.size() && s[i] == '.' && halign(s[i + 1])) i += 2;
  if (i < s.size() && style_letter(s[i])) spec.style = s[i++];
  // Only a text used up to its last character is a specifier. On failure `spec` may already be
  // partly filled, so callers read into a scratch Spec and copy it on success.
  return i == s.size();
}

}  // namespace

// Works in stages: attributes choose the separator and columns, the body is cut into a flat list
// of cells, and the cells are then dealt into rows. `close` is the index of the closing delimiter
// line, or the end of the context when there is none. On return `i` is past the table and one
// block has been added to `out`.
void Parser::parse_table(std::size_t& i, std::size_t close, const Context& cx, Meta& meta,
                         Gathered& out, char separator_hint) {
  const std::size_t open = i;
  const bool closed = close < cx.end;
  Block b;
  b.kind = BlockKind::Table;
  b.context = "table";
  b.set_id(std::move(meta.id));
  b.set_attributes(std::move(meta.attributes));
  b.style = keep_some(meta.style());
  // Read back from the block because `meta.id` has been moved from. Recording it keeps generated
  // section ids from taking the same name.
  if (b.id()) ids.insert(*b.id());
  place(b, open, closed ? close : close - 1);
  i = closed ? close + 1 : close;
  auto table = std::make_unique<Table>();

  const std::string* format = b.attributes().get("format");
  char sep = separator_hint;
  if (format && *format == "csv") sep = ',';
  if (format && *format == "dsv") sep = ':';
  // The order gives the precedence: an explicit one-byte separator beats the format, which beats
  // the hint from the delimiter line. A separator of any other length is ignored.
  if (const std::string* s = b.attributes().get("separator"); s && s->size() == 1) sep = (*s)[0];
  // A comma brings the quoting rules with it even when no format is named; only the psv format
  // keeps it a plain cell separator.
  const bool csv = sep == ',' && (!format || *format != "psv");

  if (const std::string* cols = b.attributes().get("cols")) {
    std::string_view rest = *cols;
    const std::uint32_t count = number(text::trim(rest), 0);
    if (count > 0 && text::trim(rest).find_first_not_of("0123456789") == std::string_view::npos) {
      // A bare count, as in "3", makes that many default columns. Anything else is read as a list
      // of column specs.
      table->columns.resize(std::min(count, kMaxColumns));
    } else {
      // An empty part still makes a default column, so "1,2," gives three columns and an empty
      // attribute gives one.
      while (table->columns.size() < kMaxColumns) {
        const std::size_t comma = rest.find_first_of(",;");
        std::string_view part = text::trim(rest.substr(0, comma));
        std::uint32_t repeat = 1;
        if (const std::size_t star = part.find('*'); star != std::string_view::npos) {
          // The multiplier is taken off first, so that what remains reads like a single spec:
          // "2*<,1" gives two left-aligned columns and a third of width 1.
          repeat = number(part.substr(0, star), 1);
          part.remove_prefix(star + 1);
        }
        Column c;
        std::size_t k = 0;
        if (k < part.size() && halign(part[k])) c.halign = *halign(part[k++]);
        if (k + 1 < part.size() && part[k] == '.' && halign(part[k + 1])) k += 2;
        const std::size_t digits_at = k;
        while (k < part.size() && (text::is_digit(part[k]) || part[k] == '%')) ++k;
        c.width = number(part.substr(digits_at, k - digits_at), 1);
        if (k < part.size() && style_letter(part[k])) c.style = part[k];
        for (std::uint32_t r = 0; r < repeat && table->columns.size() < kMaxColumns; ++r)
          table->columns.push_back(c);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }

  // The cells in order, each with where it starts; rows are made from them below.
  struct RawCell {
    Cell cell;
    std::uint32_t repeat = 1;
    std::size_t line = 0;  // the line index it starts on
  };
  std::vector<RawCell> cells;
  const std::size_t first = open + 1;
  const std::size_t last_line = closed ? close : close;  // exclusive
  const Location body = first < last_line ? span(first, last_line - 1) : Location{};
  const std::string_view all = body.text;
  // The table's text and the lines are views of the same source, so pointer differences turn
  // offsets in one into offsets in the other.
  const std::size_t base = static_cast<std::size_t>(all.data() - src.data());
  // The line index of a byte of `all`: lines are walked forward as the cells are.
  std::size_t walk_line = first;
  // The walk never goes back: asked for an earlier offset, it would answer with the later line.
  // Callers must therefore ask in text order, which also keeps the whole table to one pass over
  // its lines.
  const auto line_of = [&](std::size_t offset) {
    const std::size_t abs = base + offset;
    while (walk_line + 1 < last_line &&
           static_cast<std::size_t>(lines[walk_line + 1].text.data() - src.data()) <= abs)
      ++walk_line;
    return walk_line;
  };
  // Trims the cell and sets its location, source and inlines. The location runs from the specifier
  // to the end of the trimmed text: in "2+|  abc " the specifier is at 0 and the text from 3,
  // `lead` is 2 and `tail` is 5, so the location covers the first 8 bytes and the source is "abc".
  const auto finish_cell = [&](Cell& c, std::size_t from, std::size_t to, std::size_t spec_from) {
    std::string_view raw = all.substr(from, to - from);
    std::size_t lead = 0;
    while (lead < raw.size() && (text::is_space(raw[lead]) || raw[lead] == '\n')) ++lead;
    std::size_t tail = raw.size();
    while (tail > lead && (text::is_space(raw[tail - 1]) || raw[tail - 1] == '\n')) --tail;
    const std::string_view t = raw.substr(lead, tail - lead);
    const std::size_t start = spec_from;
    const std::size_t l = line_of(start);
    const std::size_t line_start =
        static_cast<std::size_t>(lines[l].text.data() - src.data()) - base;
    c.location = Location{all.substr(start, from + tail - start), lines[l].number,
                          column_at(l, start - line_start)};
    c.source = t;
    // A cell in AsciiDoc style keeps only its source here, so `asciidoc` must be set before this
    // is called.
    if (c.asciidoc || t.empty()) return;
    // This is the parser's shared buffer, emptied for each cell, so no cell may hold on to it.
    std::vector<Segment>& segs = fresh_segments();
    const std::size_t t_at = from + lead;
    std::size_t tl = line_of(t_at);
    std::size_t seg_start = 0;
    // Adds one segment per line of the cell, moving through `lines` in step with the line feeds:
    // "one\ntwo" gives segments at offsets 0 and 4.
    while (true) {
      const std::size_t ls = static_cast<std::size_t>(lines[tl].text.data() - src.data()) - base;
      const std::size_t in_line = t_at + seg_start - ls;
      segs.push_back({seg_start, lines[tl].number, column_at(tl, in_line)});
      const std::size_t nl = t.find('\n', seg_start);
      if (nl == std::string_view::npos || tl + 1 >= lines.size()) break;
      seg_start = nl + 1;
      ++tl;
    }
    c.inlines = inlines(t, segs);
  };

  if (csv || (sep == ':' && format && *format == "dsv") || (sep == ':' && separator_hint == ':')) {
    // One row per line; comma-separated fields may be quoted, across lines.
    std::size_t at = 0;
    while (at < all.size()) {
      std::size_t line_end = all.find('\n', at);
      if (line_end == std::string_view::npos) line_end = all.size();
      // Blank lines between rows make no row and do not fix the column count.
      if (text::is_blank(all.substr(at, line_end - at))) {
        at = line_end + 1;
        continue;
      }
      std::size_t row_cells = 0;
      std::size_t f = at;
      while (true) {
        std::size_t end = f;
        // A quote opens a quoted field only as the field's very first byte.
        bool quoted = csv && f < all.size() && all[f] == '"';
        if (quoted) {
          end = f + 1;
          while (end < all.size()) {
            // A doubled quote is passed as a pair, so that its first half is not taken for the end
            // of the field.
            if (all[end] == '"' && end + 1 < all.size() && all[end + 1] == '"')
              end += 2;
            else if (all[end] == '"')
              break;
            else
              ++end;
          }
          end = std::min(end + 1, all.size());
          while (end < all.size() && all[end] != sep && all[end] != '\n') ++end;
        } else {
          while (end < all.size() && all[end] != sep && all[end] != '\n') {
            // An escaped separator is stepped over together with its backslash, so the field goes
            // on after it.
            if (!csv && all[end] == '\\' && end + 1 < all.size() && all[end + 1] == sep) ++end;
            ++end;
          }
        }
        RawCell rc;
        rc.line = line_of(f);
        const std::size_t cf = quoted ? f + 1 : f;
        std::size_t ct = quoted ? end : end;
        if (quoted) {
          // Goes back from the field's end to the closing quote, leaving out what stands after it.
          // For `"a,b",c` the field ends at 5, the quote is at 4, and the text is bytes 1 to 3.
          std::size_t q = end;
          while (q > cf && all[q - 1] != '"') --q;
          ct = q > cf ? q - 1 : cf;
        }
        finish_cell(rc.cell, cf, ct, f);
        cells.push_back(std::move(rc));
        ++row_cells;
        // Tested after the cell is stored, so a separator at the very end of a line still yields
        // an empty last cell.
        if (end >= all.size() || all[end] == '\n') {
          at = end + 1;
          break;
        }
        f = end + 1;
      }
      // Without column specs, the first row that is not blank decides how many columns there are.
      if (table->columns.empty())
        table->columns.resize(std::min<std::size_t>(row_cells, kMaxColumns));
    }
  } else {
    // Cells begin at unescaped separators; the specifier of a cell stands right before its
    // separator, at the start of a line or after white space.
    std::vector<std::size_t> seps;
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (all[k] == sep && !(k > 0 && all[k - 1] == '\\')) seps.push_back(k);
    }
    std::size_t first_line_cells = 0;
    // Searched from the first separator, so the count below covers the line where the first cell
    // begins, even if other lines come before it.
    const std::size_t first_nl = all.find('\n', seps.empty() ? 0 : seps.front());
    for (std::size_t s : seps)
      if (s < first_nl) ++first_line_cells;
    for (std::size_t n = 0; n < seps.size(); ++n) {
      const std::size_t from = seps[n] + 1;
      std::size_t to = n + 1 < seps.size() ? seps[n + 1] : all.size();
      // A spec before the next separator belongs to the next cell.
      std::size_t spec_at = seps[n];
      Spec spec;
      if (n > 0) {
        const std::size_t prev_from = seps[n - 1] + 1;
        // Walks back over the word that touches the separator. In "|a 2+|b" the second separator
        // is at 5 and the word starts at 3, so "2+" gives the second cell a column span of 2.
        std::size_t k = seps[n];
        while (k > prev_from && !text::is_space(all[k - 1]) && all[k - 1] != '\n') --k;
        Spec s2;
        if (k < seps[n] && (k == prev_from || text::is_space(all[k - 1]) || all[k - 1] == '\n') &&
            cell_spec(all.substr(k, seps[n] - k), s2)) {
          spec = s2;
          spec_at = k;
        }
      } else {
        std::size_t k = seps[0];
        while (k > 0 && !text::is_space(all[k - 1]) && all[k - 1] != '\n') --k;
        Spec s2;
        if (k < seps[0] && cell_spec(all.substr(k, seps[0] - k), s2)) {
          spec = s2;
          spec_at = k;
        }
      }
      // The same test as the next cell will make for its own specifier. The two must agree, or a
      // specifier would also show up as text of this cell, or text would be lost.
      if (n + 1 < seps.size()) {
        std::size_t k = to;
        while (k > from && !text::is_space(all[k - 1]) && all[k - 1] != '\n') --k;
        Spec s2;
        if (k < to && (k == from || text::is_space(all[k - 1]) || all[k - 1] == '\n') &&
            cell_spec(all.substr(k, to - k), s2))
          to = k;
      }
      RawCell rc;
      rc.repeat = spec.repeat;
      rc.cell.colspan = spec.colspan;
      rc.cell.rowspan = spec.rowspan;
      rc.cell.halign = spec.align;
      rc.cell.style = spec.style;
      // The line of the specifier, not of the text, since the header test below asks where a row
      // begins.
      rc.line = line_of(spec_at);
      const std::size_t col = cells.size();
      const char col_style =
          table->columns.empty() ? 0 : table->columns[col % table->columns.size()].style;
      // The cell's own style wins over the column's. This has to come before finish_cell, which
      // skips the inlines of such cells.
      rc.cell.asciidoc = spec.style == 'a' || (spec.style == 0 && col_style == 'a');
      finish_cell(rc.cell, from, to, spec_at);
      cells.push_back(std::move(rc));
    }
    if (table->columns.empty()) {
      std::size_t n = 0;
      const std::size_t cut = std::min(first_line_cells, cells.size());
      // Spans and repeats count as the columns they fill: "2+|a 3*|b" makes 2 + 3 = 5 columns.
      for (std::size_t k = 0; k < cut; ++k) n += cells[k].cell.colspan * cells[k].repeat;
      table->columns.resize(std::clamp<std::size_t>(n, 1, kMaxColumns));
    }
  }
  // A table with no cells still gets one column; the row building below relies on there being at
  // least one.
  if (table->columns.empty()) table->columns.resize(1);

  // Rows: cells fill the columns in order; a row span holds its slots in the rows below.
  const std::size_t ncols = table->columns.size();
  // For each column, how many rows to come are still covered by a cell from above.
  std::vector<std::uint32_t> held(ncols, 0);
  std::vector<Row> rows;
  std::vector<std::size_t> row_lines;
  Row row;
  std::size_t slot = 0;
  std::size_t row_line = cells.empty() ? 0 : cells.front().line;
  // Passing a held column uses up one of its rows, so each must be passed just once per row.
  const auto skip_held = [&] {
    while (slot < ncols && held[slot] > 0) {
      --held[slot];
      ++slot;
    }
  };
  // `rows` and `row_lines` grow together, so an index in one is valid in the other.
  const auto end_row = [&] {
    rows.push_back(std::move(row));
    row_lines.push_back(row_line);
    row = Row{};
    slot = 0;
  };
  for (RawCell& rc : cells) {
    for (std::uint32_t r = 0; r < rc.repeat; ++r) {
      skip_held();
      // The columns left in this row may all be held from above. The row is then finished, and the
      // held columns at the start of the next one are passed before the cell is placed.
      if (slot >= ncols) {
        end_row();
        skip_held();
      }
      if (row.cells.empty()) row_line = rc.line;
      // A repeated cell is copied for each of its places but the last, which takes it.
      Cell c = r + 1 < rc.repeat ? rc.cell : std::move(rc.cell);
      // A span is cut to the columns left: with 3 columns, a span of 4 at slot 2 fills 1. The
      // cell's own `colspan` keeps the written value.
      const std::size_t width = std::min<std::size_t>(c.colspan, ncols - std::min(slot, ncols));
      // With two columns and ".2+|a |b |c", the first cell sets held[0] to 1. In the next row that
      // slot is skipped and falls to 0, and "c" lands in the second column.
      if (c.rowspan > 1)
        for (std::size_t k = slot; k < slot + width && k < ncols; ++k) held[k] = c.rowspan - 1;
      slot += std::max<std::size_t>(width, 1);
      row.cells.push_back(std::move(c));
      if (slot >= ncols) end_row();
    }
  }
  // A last row with too few cells is kept as it is, not padded.
  if (!row.cells.empty()) end_row();

  bool header = b.attributes().has_option("header");
  if (!header && !b.attributes().has_option("noheader") && !rows.empty() && first < last_line) {
    // An implicit header: the first line holds the whole first row and a blank line follows.
    std::size_t k = first;
    while (k < last_line && text::is_blank(lines[k].text)) ++k;
    header = k + 1 < last_line && row_lines.size() > 1 && row_lines[1] > k + 1 &&
             text::is_blank(lines[k + 1].text) && row_lines[0] == k;
  }
  std::size_t r = 0;
  if (header && !rows.empty()) table->header = std::move(rows[r++]);
  for (; r < rows.size(); ++r) table->body.push_back(std::move(rows[r]));
  // The footer is taken from what the header left, so a single row with both options becomes the
  // header only.
  if (b.attributes().has_option("footer") && !table->body.empty()) {
    table->footer = std::move(table->body.back());
    table->body.pop_back();
  }
  b.table = std::move(table);
  out.push_back(std::move(b));
}

}  // namespace quarnel::asciidoc::detail
