/*
 * Judges one line at a time: whether it opens, continues or closes a block, plus the level, run
 * length, label or cell ranges the caller needs to build the node. Nothing is kept between calls;
 * the block parser holds the open blocks and picks the order of the tests, which matters because a
 * line such as "---" satisfies several of them. Several recognisers read s[0] at once, so they
 * need a non-empty view that starts at the first non-blank byte. Offsets they return count from
 * that byte, not from the start of the line. Delimiter rows are cut by the same splitter as header
 * and body rows, so their columns are counted alike.
 */
#include "block_starts.hpp"

#include <algorithm>
#include <array>

#include "quarnel/util/bytes16.hpp"
#include "chars.hpp"
#include "parse_state.hpp"

namespace quarnel::markdown::detail {

namespace {

// True also when `i` is at or past the end, so a bare "-" or a fence with nothing after it counts
// as followed by blanks.
bool rest_blank(std::string_view s, std::size_t i) {
  for (; i < s.size(); ++i)
    if (!is_whitespace(s[i])) return false;
  return true;
}

// `word` must be lower case, since just the bytes of `s` are folded. For `pos` past the end the
// subtraction wraps to a huge number, and the second test is what refuses it.
bool iequal_prefix(std::string_view s, std::size_t pos, std::string_view word) {
  if (s.size() - pos < word.size() || pos > s.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[pos + i]) != word[i]) return false;
  return true;
}

bool contains_icase(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (std::size_t i = 0; i + word.size() <= s.size(); ++i)
    if (iequal_prefix(s, i, word)) return true;
  return false;
}

// Sorted by first letter only, which is what the lookup in html_block_start relies on. The last
// entry stays outside both the sort check and the lookup. A new name goes before it, in lower case
// and beside those with its letter, and the array size grows with it.
constexpr std::array<std::string_view, 63> kBlockTags = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "search",   "section",  "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul",         ""};
static_assert(std::is_sorted(kBlockTags.begin(), kBlockTags.end() - 1,
                             [](std::string_view a, std::string_view b) { return a[0] < b[0]; }));

// The length of the run of `c` that starts `s`. Fences of a few dozen backticks are common
// (documents that show fenced examples): sixteen bytes a step.
std::size_t run_length(std::string_view s, char c) {
  std::size_t n = 0;
  while (s.size() - n >= 16) {
    const util::bytes16::Bytes v = util::bytes16::load(s.data() + n);
    const unsigned f = util::bytes16::first_set(v != static_cast<unsigned char>(c));
    // first_set gives 16 when no lane differs, so a full match moves on a whole step and a smaller
    // value is where the run ends.
    n += f;
    if (f < 16) return n;
  }
  while (n < s.size() && s[n] == c) ++n;
  return n;
}

}  // namespace

// For "## a ##" the level is 2 and the content is [3, 4), the "a" alone. In "# a#" the last "#"
// touches the text, so it stays content.
bool atx_heading(std::string_view s, std::size_t& level, std::size_t& content_start,
                 std::size_t& content_end) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == '#') ++n;
  if (n == 0 || n > 6) return false;
  if (n < s.size() && !is_space_or_tab(s[n])) return false;
  level = n;
  std::size_t start = n;
  while (start < s.size() && is_space_or_tab(s[start])) ++start;
  std::size_t end = s.size();
  while (end > start && is_space_or_tab(s[end - 1])) --end;
  // An optional closing run of # preceded by a blank.
  std::size_t e = end;
  while (e > start && s[e - 1] == '#') --e;
  if (e < end) {
    // Nothing but the closing run follows the opening one, as in "## ##": the heading is empty.
    if (e == start) {
      end = start;
    } else if (is_space_or_tab(s[e - 1])) {
      end = e;
      while (end > start && is_space_or_tab(s[end - 1])) --end;
    }
  }
  content_start = start;
  content_end = end;
  return true;
}

bool opening_fence(std::string_view s, std::size_t& length, std::string_view& info) {
  char c = s[0];
  std::size_t n = run_length(s, c);
  if (n < 3) return false;
  std::size_t i = n;
  while (i < s.size() && is_space_or_tab(s[i])) ++i;
  std::size_t end = s.size();
  while (end > i && is_whitespace(s[end - 1])) --end;
  info = s.substr(i, end - i);
  // A backtick fence with another backtick later in the line, such as "```x```", is inline code.
  // Tilde fences have no such limit.
  if (c == '`' && info.find('`') != std::string_view::npos) return false;
  length = n;
  return true;
}

// Returns the length rather than a yes, because the caller must also check that the run is at
// least as long as the opening one.
std::size_t closing_fence(std::string_view s, char c) {
  std::size_t n = run_length(s, c);
  if (n < 3 || !rest_blank(s, n)) return 0;
  return n;
}

int html_block_start(std::string_view s) {
  if (s.size() < 2 || s[0] != '<') return 0;
  // Keeps a longer name from matching by its prefix: "<prefix>" starts with "pre" but goes on with
  // "f".
  auto tag_end = [&](std::size_t i) {
    return i >= s.size() || is_space_or_tab(s[i]) || s[i] == '>';
  };
  for (std::string_view t : {std::string_view("pre"), std::string_view("script"),
                             std::string_view("style"), std::string_view("textarea")}) {
    if (iequal_prefix(s, 1, t) && tag_end(1 + t.size())) return 1;
  }
  if (s.substr(0, 4) == "<!--") return 2;
  if (s[1] == '?') return 3;
  if (s.substr(0, 9) == "<![CDATA[") return 5;
  if (s[1] == '!' && s.size() > 2 && is_alpha(s[2])) return 4;
  std::size_t i = s[1] == '/' ? 2 : 1;
  std::size_t j = i;
  while (j < s.size() && is_alnum(s[j])) ++j;
  // Ten is the length of the longest names in the table, "blockquote" and "figcaption"; longer
  // names can skip the lookup.
  if (j > i && j - i <= 10) {
    std::string_view name = s.substr(i, j - i);
    // The names are sorted: only those with the tag's first letter are compared.
    const char first = lower(name[0]);
    auto from = std::lower_bound(kBlockTags.begin(), kBlockTags.end() - 1, first,
                                 [](std::string_view t, char c) { return t[0] < c; });
    for (auto it = from; it != kBlockTags.end() - 1 && (*it)[0] == first; ++it) {
      std::string_view t = *it;
      if (t.size() != name.size()) continue;
      if (iequal_prefix(name, 0, t)) {
        if (j >= s.size() || is_space_or_tab(s[j]) || s[j] == '>' ||
            (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>'))
          return 6;
      }
    }
  }
  // Condition 7 takes any other complete tag, but only when it stands alone on the line. The
  // caller drops this result where it would interrupt a paragraph.
  std::size_t n = s[1] == '/' ? scan_closing_tag(s, 0) : scan_open_tag(s, 0);
  if (n && rest_blank(s, n)) {
    return 7;
  }
  return 0;
}

bool html_block_end(int type, std::string_view line) {
  switch (type) {
    case 1:
      // Any of the four closing tags ends the block, whichever one opened it.
      return contains_icase(line, "</pre>") || contains_icase(line, "</script>") ||
             contains_icase(line, "</style>") || contains_icase(line, "</textarea>");
    case 2:
      return line.find("-->") != std::string_view::npos;
    case 3:
      return line.find("?>") != std::string_view::npos;
    case 4:
      return line.find('>') != std::string_view::npos;
    case 5:
      return line.find("]]>") != std::string_view::npos;
    // Types 6 and 7 have no end marker; the block parser closes them at a blank line.
    default:
      return false;
  }
}

int setext_underline(std::string_view s) {
  char c = s[0];
  std::size_t n = 0;
  while (n < s.size() && s[n] == c) ++n;
  if (!rest_blank(s, n)) return 0;
  // The caller asks only for lines that start with "=" or "-", so whatever is not "=" is level 2.
  // One character is enough, but "= =" is refused.
  return c == '=' ? 1 : 2;
}

// Blanks may stand between the marks: "- - -" counts three. BlockParser::thematic_break_at applies
// the same rule from a cached scan, so the two must change together.
bool thematic_break(std::string_view s) {
  char c = s[0];
  std::size_t count = 0;
  for (char ch : s) {
    if (ch == c)
      ++count;
    else if (!is_space_or_tab(ch) && ch != '\r' && ch != '\n')
      return false;
  }
  return count >= 3;
}

std::size_t footnote_definition_start(std::string_view s, std::size_t& label_end) {
  if (s.size() < 5 || s[0] != '[' || s[1] != '^') return 0;
  std::size_t i = 2;
  while (i < s.size() && i < 1000 && s[i] != ']' && s[i] != '[' && !is_whitespace(s[i])) {
    // A backslash takes the next byte with it: in "[^a\]b]:" the label ends at byte 6 and the
    // result is 8.
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    ++i;
  }
  if (i == 2 || i >= s.size() || s[i] != ']' || i + 1 >= s.size() || s[i + 1] != ':') return 0;
  label_end = i;
  return i + 2;
}

bool list_marker(std::string_view s, bool interrupts_paragraph, ListMarker& m) {
  char c = s[0];
  if (c == '-' || c == '+' || c == '*') {
    if (s.size() > 1 && !is_space_or_tab(s[1])) return false;
    // An empty item cannot interrupt a paragraph.
    if (interrupts_paragraph && rest_blank(s, 1)) return false;
    m = ListMarker{ListType::Bullet, ListDelim::None, c, 1, 1};
    return true;
  }
  std::size_t i = 0;
  std::uint32_t v = 0;
  // Reads up to ten digits so that a tenth is seen and refused below; the nine allowed always fit
  // in 32 bits.
  while (i < s.size() && i < 10 && is_digit(s[i])) {
    v = v * 10 + static_cast<std::uint32_t>(s[i] - '0');
    ++i;
  }
  if (i == 0 || i > 9 || i >= s.size() || (s[i] != '.' && s[i] != ')')) return false;
  if (i + 1 < s.size() && !is_space_or_tab(s[i + 1])) return false;
  // Only a list starting at 1 may interrupt a paragraph, so a wrapped line that begins with "1986.
  // " stays text.
  if (interrupts_paragraph && (v != 1 || rest_blank(s, i + 1))) return false;
  m = ListMarker{ListType::Ordered, s[i] == '.' ? ListDelim::Period : ListDelim::Paren, 0, v,
                 i + 1};
  return true;
}

namespace {

// The first "|" or "\\" of s[from, end), or `end`: sixteen bytes a step.
std::size_t next_mark(std::string_view s, std::size_t from, std::size_t end) {
  for (; from + 16 <= end; from += 16) {
    const util::bytes16::Bytes v = util::bytes16::load(s.data() + from);
    const unsigned f = util::bytes16::first_set((v == '|') | (v == '\\'));
    if (f < 16) return from + f;
  }
  while (from < end && s[from] != '|' && s[from] != '\\') ++from;
  return from;
}

}  // namespace

// "| a | b |" gives two cells: trimmed [2, 3) and [6, 7), raw [1, 4) and [5, 8). A blank row gives
// one empty cell, not none.
void split_row(std::string_view s, std::vector<CellSpan>& cells) {
  cells.clear();
  std::size_t end = s.size();
  while (end > 0 && is_whitespace(s[end - 1])) --end;
  std::size_t i = 0;
  while (i < end && is_space_or_tab(s[i])) ++i;
  if (i < end && s[i] == '|') ++i;
  std::size_t cell_start = i;
  bool any = false;
  while (i <= end) {
    if (i == end || s[i] == '|') {
      std::size_t a = cell_start, b = i;
      if (i == end && a == b && any) break;  // after a closing pipe
      std::size_t ra = a, rb = b;
      while (a < b && is_space_or_tab(s[a])) ++a;
      while (b > a && is_space_or_tab(s[b - 1])) --b;
      cells.push_back({a, b, ra, rb});
      any = true;
      if (i == end) break;
      cell_start = i + 1;
      ++i;
      continue;
    }
    // The byte after a backslash is stepped over, so "a\|b" is one cell. The backslash stays in
    // the range; add_table_row removes it.
    if (s[i] == '\\' && i + 1 < end) ++i;
    i = next_mark(s, i + 1, end);
  }
}

// On false, `aligns` may already hold the columns read before the bad cell.
bool parse_delimiter_row(std::string_view s, std::vector<Alignment>& aligns) {
  aligns.clear();
  std::vector<CellSpan> cells;
  bool has_pipe = s.find('|') != std::string_view::npos;
  split_row(s, cells);
  if (cells.empty()) return false;
  for (const CellSpan& cell : cells) {
    std::string_view c = s.substr(cell.first, cell.second - cell.first);
    if (c.empty()) return false;
    bool left = c.front() == ':';
    bool right = c.back() == ':';
    // For ":-:" this leaves [1, 2), one dash. A lone ":" is both front and back; it leaves an
    // empty range and is refused.
    std::size_t x = left ? 1 : 0, y = c.size() - (right && c.size() > 1 ? 1 : 0);
    if (x >= y) return false;
    for (std::size_t k = x; k < y; ++k)
      if (c[k] != '-') return false;
    aligns.push_back(left && right ? Alignment::Center
                     : left        ? Alignment::Left
                     : right       ? Alignment::Right
                                   : Alignment::None);
  }
  if (!has_pipe && cells.size() == 1) {
    // A lone "---" without pipes is a setext underline or a thematic break, not a table.
    return false;
  }
  return true;
}

}  // namespace quarnel::markdown::detail
