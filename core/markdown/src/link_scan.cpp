// Scanners for link syntax and raw HTML that both parse phases use.

#include <cstring>

#include "chars.hpp"
#include "parse_state.hpp"
#include "quarnel/util/bytes16.hpp"

namespace quarnel::markdown::detail {

namespace {
// CommonMark lets an implementation cap the nesting of parentheses in a destination; a cap
// keeps a run of unclosed "(" from being rescanned for every link opener.
constexpr int kMaxParenDepth = 32;
// Counts the raw characters between the brackets, backslashes included; 999 passes and 1000 fails.
constexpr std::size_t kMaxLabel = 999;

// Steps over blanks with at most one line break among them. A second newline is left at the
// returned index, so a blank line still stops whatever scan comes next.
std::size_t skip_spaces_and_one_newline(std::string_view s, std::size_t i, bool& newline) {
  newline = false;
  while (i < s.size() && is_space_or_tab(s[i])) ++i;
  if (i < s.size() && s[i] == '\n') {
    newline = true;
    ++i;
    while (i < s.size() && is_space_or_tab(s[i])) ++i;
  }
  return i;
}
}  // namespace

// Returns the length of the label with both brackets, or 0 if none starts at pos: "[foo]" gives 5.
// The label must hold something other than whitespace.
std::size_t scan_link_label(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] != '[') return 0;
  std::size_t i = pos + 1;
  bool nonblank = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == ']') break;
    if (c == '[') return 0;
    // An escaped bracket neither closes nor spoils the label, so both characters are passed
    // together.
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      nonblank = true;
      i += 2;
    } else {
      if (!is_whitespace(c)) nonblank = true;
      ++i;
    }
    if (i - pos - 1 > kMaxLabel) return 0;
  }
  if (i >= s.size() || !nonblank) return 0;
  return i + 1 - pos;
}

// Returns the characters used, or 0 on failure with dest left unset. dest is a view into s with
// escapes still in place. The "<>" form gives 2 with an empty dest, so callers must test the
// length and not dest.
std::size_t scan_link_destination(std::string_view s, std::size_t pos, std::string_view& dest) {
  if (pos < s.size() && s[pos] == '<') {
    std::size_t i = pos + 1;
    while (i < s.size()) {
      char c = s[i];
      if (c == '>') {
        dest = s.substr(pos + 1, i - pos - 1);
        return i + 1 - pos;
      }
      if (c == '<' || c == '\n') return 0;
      if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1]))
        i += 2;
      else
        ++i;
    }
    return 0;
  }
  std::size_t i = pos;
  int depth = 0;
  while (i < s.size()) {
    // Long destinations (encoded images, query strings) are passed sixteen bytes at a time
    // up to the next byte that could end them, nest or escape. The last bytes of a
    // paragraph, where most links end, are read from a copy padded with spaces, which end
    // a destination, rather than one at a time.
    util::bytes16::Bytes v;
    if (s.size() - i >= 16) {
      v = util::bytes16::load(s.data() + i);
    } else {
      char tail[16];
      std::memset(tail, ' ', sizeof tail);
      std::memcpy(tail, s.data() + i, s.size() - i);
      v = util::bytes16::load(tail);
    }
    // Setting the low bit turns '(' (0x28) into ')' (0x29), so one comparison finds both. Every
    // byte that the checks below act on must be matched here, or it would be skipped as plain
    // text.
    const unsigned f =
        util::bytes16::first_set((v <= 0x20) | (v == 0x7F) | (v == '\\') | ((v | 1) == ')'));
    i += f;
    // No stop byte in the block. This happens only with a full load, since a padded tail holds at
    // least one space.
    if (f == 16) continue;
    // The stop byte was padding, so the destination runs to the end of s.
    if (i >= s.size()) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      i += 2;
      continue;
    }
    if (c <= 0x20 || c == 0x7F) break;
    if (c == '(') {
      if (++depth > kMaxParenDepth) return 0;
    } else if (c == ')') {
      // An unmatched ")" belongs to the enclosing link: in "a(b)c)" the scan stops at the last
      // character and returns 5.
      if (depth == 0) break;
      --depth;
    }
    ++i;
  }
  if (depth != 0 || i == pos) return 0;
  dest = s.substr(pos, i - pos);
  return i - pos;
}

// Returns the length with both delimiters, or 0 if there is no complete title. As with
// destinations, an empty title still has length 2 and escapes are kept.
std::size_t scan_link_title(std::string_view s, std::size_t pos, std::string_view& title) {
  if (pos >= s.size()) return 0;
  char open = s[pos];
  char close = open == '(' ? ')' : open;
  if (open != '"' && open != '\'' && open != '(') return 0;
  std::size_t i = pos + 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      i += 2;
      continue;
    }
    if (c == close) {
      title = s.substr(pos + 1, i - pos - 1);
      return i + 1 - pos;
    }
    // Parentheses do not nest in a title; an inner "(" must be escaped.
    if (open == '(' && c == '(') return 0;
    if (c == '\n') {
      // A title cannot hold a blank line.
      std::size_t j = i + 1;
      while (j < s.size() && is_space_or_tab(s[j])) ++j;
      if (j >= s.size() || s[j] == '\n') return 0;
    }
    ++i;
  }
  return 0;
}

// Reads definitions from the front of s and returns how many characters they take up. consumed
// moves only after a whole definition is accepted, so a failed one stays in the text from its "["
// on.
std::size_t parse_reference_definitions(Shared& shared, std::string_view s) {
  std::size_t pos = 0;
  std::size_t consumed = 0;
  while (pos < s.size() && s[pos] == '[') {
    std::size_t n = scan_link_label(s, pos);
    if (!n || pos + n >= s.size() || s[pos + n] != ':') break;
    // n counts both brackets, so "[foo]" with n = 5 leaves the three characters inside.
    std::string_view label = s.substr(pos + 1, n - 2);
    std::size_t i = pos + n + 1;
    bool nl = false;
    i = skip_spaces_and_one_newline(s, i, nl);
    std::string_view dest;
    std::size_t d = scan_link_destination(s, i, dest);
    if (!d) break;
    i += d;
    std::size_t after_dest = i;
    // Title: needs whitespace before it; the line must end after it.
    std::size_t j = skip_spaces_and_one_newline(s, i, nl);
    std::string_view title;
    bool have_title = false;
    std::size_t end = 0;
    if (j > after_dest) {
      std::size_t t = scan_link_title(s, j, title);
      if (t) {
        std::size_t k = j + t;
        while (k < s.size() && is_space_or_tab(s[k])) ++k;
        if (k >= s.size() || s[k] == '\n') {
          have_title = true;
          end = k < s.size() ? k + 1 : k;
        }
      }
    }
    // Without a usable title the definition may still end on the destination's line. If a bad
    // title sits on the next line, only the first line is consumed; if it is on the same line, the
    // definition fails.
    if (!have_title) {
      std::size_t k = after_dest;
      while (k < s.size() && is_space_or_tab(s[k])) ++k;
      if (k < s.size() && s[k] != '\n') break;
      end = k < s.size() ? k + 1 : k;
    }
    std::string key = normalize_label(label);
    if (key.empty()) break;
    // The first definition of a label wins; one lookup finds or makes its place.
    auto [at, fresh] = shared.refs.try_emplace(std::move(key));
    if (fresh) {
      // dest and title are views into s, so the unescaped text is interned in the shared arena
      // before the entry refers to it.
      at->second.url = shared.arena.intern(unescape(dest));
      at->second.title = have_title ? shared.arena.intern(unescape(title)) : std::string_view{};
    }
    pos = end;
    consumed = end;
  }
  return consumed;
}

namespace {
bool tag_name_char(char c) { return is_alnum(c) || c == '-'; }
}  // namespace

// Expects s[pos] to be "<" and does not check it. Returns the length through ">", or 0. Each turn
// of the loop takes one attribute or ends the tag.
std::size_t scan_open_tag(std::string_view s, std::size_t pos) {
  std::size_t i = pos + 1;
  if (i >= s.size() || !is_alpha(s[i])) return 0;
  while (i < s.size() && tag_name_char(s[i])) ++i;
  for (;;) {
    std::size_t ws = i;
    while (i < s.size() && is_whitespace(s[i])) ++i;
    if (i >= s.size()) return 0;
    if (s[i] == '>') return i + 1 - pos;
    if (s[i] == '/') return (i + 1 < s.size() && s[i + 1] == '>') ? i + 2 - pos : 0;
    if (i == ws) return 0;  // attributes need whitespace before them
    char c = s[i];
    if (!(is_alpha(c) || c == '_' || c == ':')) return 0;
    while (i < s.size() &&
           (is_alnum(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == ':' || s[i] == '-'))
      ++i;
    std::size_t before_eq = i;
    while (i < s.size() && is_whitespace(s[i])) ++i;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && is_whitespace(s[i])) ++i;
      if (i >= s.size()) return 0;
      char q = s[i];
      if (q == '"' || q == '\'') {
        // A quoted value may hold ">" and newlines; only the same quote ends it.
        std::size_t close = s.find(q, i + 1);
        if (close == std::string_view::npos) return 0;
        i = close + 1;
      } else {
        std::size_t start = i;
        while (i < s.size() && !is_whitespace(s[i]) && s[i] != '"' && s[i] != '\'' && s[i] != '=' &&
               s[i] != '<' && s[i] != '>' && s[i] != '`')
          ++i;
        if (i == start) return 0;
      }
    } else {
      // No value follows, so the whitespace is given back. In "<a b c>" the next turn must see the
      // space before "c", or it would reject the tag.
      i = before_eq;
    }
  }
}

// Expects "</" at pos, unchecked. Only whitespace may stand between the name and ">", so
// attributes make it return 0.
std::size_t scan_closing_tag(std::string_view s, std::size_t pos) {
  std::size_t i = pos + 2;
  if (i >= s.size() || !is_alpha(s[i])) return 0;
  while (i < s.size() && tag_name_char(s[i])) ++i;
  while (i < s.size() && is_whitespace(s[i])) ++i;
  if (i < s.size() && s[i] == '>') return i + 1 - pos;
  return 0;
}

}  // namespace quarnel::markdown::detail
