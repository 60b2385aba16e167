/*
 * Works on views into the caller's text and copies nothing, so results are valid only as long as
 * that text. Two parts carry state from line to line, in_fence() through its Fence and ItemColumns
 * through its stack of open items, and both need the lines in document order. inside() is meant
 * for lines that in_fence() has found to be outside a fence. Columns in in_fence() count tabs to
 * stops of four, while ItemColumns counts leading spaces only.
 */
#include "quarnel/lines/lines.hpp"

#include <tuple>

namespace quarnel::lines {

namespace {

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

bool only_space(std::string_view s) {
  for (char c : s)
    if (!space_or_tab(c)) return false;
  return true;
}

// Length of a list marker at `p` ("-", "*", "+", or 1-9 digits and ")" or "."), or 0.
std::size_t list_marker(std::string_view s, std::size_t p) {
  if (p >= s.size()) return 0;
  if (s[p] == '-' || s[p] == '*' || s[p] == '+') return 1;
  std::size_t q = p;
  while (q < s.size() && q - p < 10 && s[q] >= '0' && s[q] <= '9') ++q;
  // The scan may take a tenth digit just so that a number that long is refused here. "12. x" gives
  // 3: two digits and the dot.
  if (q == p || q - p > 9 || q >= s.size() || (s[q] != ')' && s[q] != '.')) return 0;
  return q + 1 - p;
}

}  // namespace

std::pair<std::string_view, std::string_view> split_ending(std::string_view line) {
  std::size_t n = line.size();
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) --n;
  return {line.substr(0, n), line.substr(n)};
}

std::pair<std::size_t, std::size_t> skip_space(std::string_view text, std::size_t pos,
                                               std::size_t column) {
  while (pos < text.size() && space_or_tab(text[pos])) {
    // From column 5 a tab goes to 8, and from column 4 also to 8, so it always advances by at
    // least one.
    column = text[pos] == ' ' ? column + 1 : column / 4 * 4 + 4;
    ++pos;
  }
  return {pos, column};
}

bool blank(std::string_view body) {
  for (char c : body)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') return false;
  return true;
}

bool in_fence(Fence& state, std::string_view body) {
  if (state.ch != 0) {
    auto [p, col] = skip_space(body, 0, 0);
    // A blank line never ends a fence, however little it is indented.
    if (p == body.size()) return true;
    if (col >= state.indent) {
      std::size_t q = p;
      while (q < body.size() && body[q] == state.ch) ++q;
      // A closing run may be longer than the opening one but not shorter, and only spaces or tabs
      // may follow: after three backticks, four close the block and three with a word do not.
      // Either way the line belongs to the block.
      if (col <= state.indent + 3 && q - p >= state.run && only_space(body.substr(q))) state.ch = 0;
      return true;
    }
    state.ch = 0;  // the enclosing list item has ended
  }
  std::size_t p = 0, col = 0, indent = 0;
  // Steps over nested list markers to find a fence that opens inside an item. For "- 1. ```" the
  // content column goes from 2 to 5, and 5 becomes the indent that later lines are measured
  // against.
  for (;;) {
    std::tie(p, col) = skip_space(body, p, col);
    if (col >= indent + 4) return false;  // indented code
    std::size_t m = list_marker(body, p);
    if (m == 0) break;
    std::size_t after = col + m;
    auto [p2, col2] = skip_space(body, p + m, after);
    if (p2 == p + m || p2 == body.size()) break;
    // Five or more columns after the marker mean that the content starts one column after it and
    // the rest is indentation. With "-", six spaces and a fence, indent is 2 and the column 7, so
    // the next round returns false as indented code.
    indent = col2 >= after + 5 ? after + 1 : col2;
    p = p2;
    col = col2;
  }
  if (p >= body.size() || (body[p] != '`' && body[p] != '~')) return false;
  char ch = body[p];
  std::size_t q = p;
  while (q < body.size() && body[q] == ch) ++q;
  if (q - p < 3) return false;
  // Backticks later in the line make it inline code, as in "```a```"; tilde fences have no such
  // limit.
  if (ch == '`' && body.substr(q).find('`') != std::string_view::npos) return false;
  state = {q - p, indent, ch};
  return true;
}

std::size_t block_end(std::span<const std::string_view> lines, std::size_t i) {
  std::size_t end = i;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    std::string_view body = split_ending(lines[k]).first;
    // Skipped without moving `end`, so a blank line counts only if an indented line follows it.
    if (blank(body)) continue;
    if (!body.starts_with("    ") && !body.starts_with('\t')) break;
    end = k;
  }
  return end;
}

std::string_view deindent(std::string_view line) {
  if (line.starts_with("    ")) return line.substr(4);
  if (line.starts_with('\t')) return line.substr(1);
  return line;
}

namespace {

std::size_t leading_spaces(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// The content column of a list item that `text` opens at column `at`, with text after the
// marker.
std::optional<std::size_t> item_content(std::string_view text, std::size_t at) {
  std::size_t p = at;
  if (p < text.size() && (text[p] == '-' || text[p] == '*' || text[p] == '+')) {
    ++p;
  } else {
    std::size_t digits = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 10) ++p, ++digits;
    if (digits == 0 || digits > 9 || p >= text.size() || (text[p] != '.' && text[p] != ')'))
      return std::nullopt;
    ++p;
  }
  const std::size_t marker_end = p;
  while (p < text.size() && text[p] == ' ') ++p;
  // A marker with no space after it, or with nothing but white space, opens no item.
  if (p == marker_end || p >= text.size() || blank(text.substr(p))) return std::nullopt;
  // "-   x" at column 0 gives 4. With more than four spaces the content column is one past the
  // marker, and the rest is indentation inside the item.
  return p - marker_end > 4 ? marker_end + 1 : p;
}

}  // namespace

std::optional<std::size_t> ItemColumns::inside(std::string_view body) {
  const std::size_t ind = leading_spaces(body);
  // A blank line changes nothing, and a tab after the spaces, blank or not, is left alone
  // (tab stops): the rest needs reading only after other white space.
  if (ind == body.size() || body[ind] == '\t') return std::nullopt;
  if (body[ind] <= ' ' && blank(body.substr(ind))) return std::nullopt;
  while (!open_.empty() && open_.back() > ind) open_.pop_back();
  std::optional<std::size_t> at;
  // Worked out before this line's own item is pushed, so the answer concerns the enclosing item.
  // "- a" gives nothing and opens column 2; "  - b" then gives 2 and opens 4; "    c" gives 4.
  if (!open_.empty() && ind < open_.back() + 4) at = ind;
  // Four or more columns past the content is indented code, where a marker opens nothing.
  if (ind < (open_.empty() ? 4 : open_.back() + 4))
    if (std::optional<std::size_t> c = item_content(body, ind)) open_.push_back(*c);
  return at;
}

std::string_view strip_spaces(std::string_view line, std::size_t k) {
  // All or nothing: with three leading spaces and `k` of 4 the line is unchanged. Tabs do not
  // count as spaces here.
  return leading_spaces(line) >= k ? line.substr(k) : line;
}

}  // namespace quarnel::lines
