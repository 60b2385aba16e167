// The three line tests of the line pass: an opening tag that asks for Markdown, a closing
// tag alone on its line, and the start of a raw-text block whose content holds no tags.

#include <array>

#include "quarnel/mdhtml/mdhtml.hpp"
#include "text.hpp"

namespace quarnel::mdhtml {

// The whole name has to match: "divs" and an empty name give none.
std::optional<Tag> Tag::of(std::string_view element) {
  if (ascii_iequal(element, "div")) return Tag{Div};
  if (ascii_iequal(element, "section")) return Tag{Section};
  return std::nullopt;
}

namespace {

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

bool alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// HTML's attribute-name characters: anything but white space, quotes, "/", "<", "=", ">".
bool name_char(char c) {
  // A "/" ends a name, so the self-closing "<div markdown/>" is no opener: the next round of
  // opener() finds neither white space nor ">" after the name.
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '/':
    case '<':
    case '=':
    case '>':
      return false;
    default:
      return true;
  }
}

// Unlike in a name, "/" is allowed here and the backtick is not. In "<div markdown=1/>" the value
// is therefore "1/", which opener() refuses.
bool unquoted_char(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '<':
    case '=':
    case '>':
    case '`':
      return false;
    default:
      return true;
  }
}

// The rest of a line after at most three leading spaces; none past three.
std::optional<std::string_view> after_indent(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  // Four or more spaces make indented code in CommonMark. Only spaces are skipped, so a leading
  // tab stays in the result and fails the callers' test for "<".
  if (n > 3) return std::nullopt;
  return line.substr(n);
}

// Both members are views into the tested line. A value of none means there was no "=", which
// differs from an empty value.
struct Attribute {
  std::string_view name;
  std::optional<std::string_view> value;
};

}  // namespace

// Reads the tag attribute by attribute and gives none at the first thing that does not fit. The
// whole tag must stand on this line with nothing but white space after it.
std::optional<Opener> opener(std::string_view line) {
  auto rest = after_indent(line);
  if (!rest) return std::nullopt;
  std::string_view s = util::text::trim_end(*rest, util::text::Space::White);
  if (s.size() < 2 || s[0] != '<') return std::nullopt;
  std::size_t p = 1;
  while (p < s.size() && alnum(s[p])) ++p;
  // For "<div" p is 4, so the name is the 3 characters from index 1. A closing tag has "/" there,
  // which leaves an empty name and no match.
  auto tag = Tag::of(s.substr(1, p - 1));
  if (!tag) return std::nullopt;

  // Only the first "markdown" attribute counts; every "class" adds its tokens.
  std::optional<Attribute> markdown;
  // Collected over all class attributes and judged together once the tag has been read.
  bool grid = false, cards = false;
  auto classes = [&](std::string_view value) {
    for (std::size_t i = 0; i < value.size();) {
      while (i < value.size() && ascii_space(value[i])) ++i;
      std::size_t j = i;
      while (j < value.size() && !ascii_space(value[j])) ++j;
      std::string_view token = value.substr(i, j - i);
      // Tokens compare exactly, so "Grid" does not count. Trailing white space yields an empty
      // token, which matches neither.
      grid |= token == "grid";
      cards |= token == "cards";
      i = j;
    }
  };
  for (;;) {
    // p stays at the end of the last piece while q looks past the blanks; q == p thus means that
    // no white space separates two attributes, as in class="a"markdown, and the tag is refused.
    std::size_t q = p;
    while (q < s.size() && space_or_tab(s[q])) ++q;
    if (q < s.size() && s[q] == '>') {
      if (q + 1 != s.size()) return std::nullopt;  // text after the tag
      break;
    }
    if (q == p || q == s.size()) return std::nullopt;  // no separator, or no ">"
    std::size_t name_end = q;
    while (name_end < s.size() && name_char(s[name_end])) ++name_end;
    if (name_end == q) return std::nullopt;
    Attribute a{s.substr(q, name_end - q), std::nullopt};
    // Set before looking for "=", so that an attribute without a value resumes right after its
    // name. In "<div markdown class=...>" the blank skipped by e is still there as the separator
    // for the next round.
    p = name_end;
    std::size_t e = p;
    while (e < s.size() && space_or_tab(s[e])) ++e;
    if (e < s.size() && s[e] == '=') {
      ++e;
      while (e < s.size() && space_or_tab(s[e])) ++e;
      if (e < s.size() && (s[e] == '"' || s[e] == '\'')) {
        // Only the same kind of quote ends the value, so a ">" or the other quote inside it is
        // passed over. A value that continues on the next line makes this no opener.
        std::size_t close = s.find(s[e], e + 1);
        if (close == std::string_view::npos) return std::nullopt;
        a.value = s.substr(e + 1, close - e - 1);
        p = close + 1;
      } else {
        std::size_t v = e;
        while (v < s.size() && unquoted_char(s[v])) ++v;
        if (v == e) return std::nullopt;
        a.value = s.substr(e, v - e);
        p = v;
      }
    }
    if (!markdown && ascii_iequal(a.name, "markdown")) markdown = a;
    if (ascii_iequal(a.name, "class")) classes(a.value.value_or(std::string_view{}));
  }
  if (!markdown) return std::nullopt;
  if (markdown->value) {
    std::string_view v = *markdown->value;
    // No value, an empty one, "1" and "block" ask for Markdown; others, such as "0", leave the
    // element as plain HTML. With markdown="0" markdown="1" the first counts, so the tag is
    // refused.
    if (!v.empty() && v != "1" && v != "block") return std::nullopt;
  }
  // "cards" works only together with "grid": class="cards" alone gives Plain, "grid cards" gives
  // Cards.
  Layout layout = !grid ? Layout::Plain : cards ? Layout::Cards : Layout::Grid;
  return Opener{*tag, layout};
}

std::optional<Tag> closer(std::string_view line) {
  auto rest = after_indent(line);
  if (!rest) return std::nullopt;
  std::string_view s = util::text::trim_end(*rest, util::text::Space::White);
  if (s.size() < 3 || !s.starts_with("</") || s.back() != '>') return std::nullopt;
  // Takes what lies between "</" and ">": "</div>" has 6 characters, so 3 from index 2. "</div >"
  // gives "div " with its space and does not match.
  return Tag::of(s.substr(2, s.size() - 3));
}

std::optional<std::string_view> raw_block_end(std::string_view line) {
  auto rest = after_indent(line);
  if (!rest) return std::nullopt;
  std::string_view s = *rest;
  struct Start {
    std::string_view open;
    bool name;  // a tag name: must be followed by white space, ">" or the end
    std::string_view close;
    // Where the search for the end begins, counted from the "<".
    std::size_t from;
  };
  // The openings are written in lower case and compared without regard to case.
  static constexpr std::array<Start, 7> kStarts{{
      {"<pre", true, "</pre>", 1},
      {"<script", true, "</script>", 1},
      {"<style", true, "</style>", 1},
      {"<textarea", true, "</textarea>", 1},
      {"<!--", false, "-->", 4},
      {"<?", false, "?>", 2},
      {"<![cdata[", false, "]]>", 9},
  }};
  auto still_open = [&](std::string_view close,
                        std::size_t from) -> std::optional<std::string_view> {
    // Finding the end on this same line means the block is over, so there is nothing to wait for:
    // "<pre>a</pre>" gives none, "<pre>a" gives "</pre>".
    if (ascii_ifind(s, close, from) != std::string_view::npos) return std::nullopt;
    return close;
  };
  for (const Start& st : kStarts) {
    if (!ascii_istarts_with(s, st.open)) continue;
    if (st.name) {
      // A line that stops right after the name counts as if ">" followed. "<prefix>" is turned
      // away because "f" follows "<pre".
      char next = s.size() > st.open.size() ? s[st.open.size()] : '>';
      if (!ascii_space(next) && next != '>') continue;
    }
    return still_open(st.close, st.from);
  }
  // Declarations such as "<!DOCTYPE html>", which end at the first ">". Setting bit 0x20 folds
  // upper case to lower, so one range test covers both.
  if (s.size() > 2 && s[0] == '<' && s[1] == '!' && ((s[2] | 0x20) >= 'a' && (s[2] | 0x20) <= 'z'))
    return still_open(">", 2);
  return std::nullopt;
}

}  // namespace quarnel::mdhtml
