/*
 * Finds the numbered markers that end a line of code inside a comment. each_marker cuts the code
 * into lines, has line_marker examine each one, and shifts the result to offsets in the whole
 * code. code_markers and has_code_marker share that walk and so cannot disagree; they differ only
 * in when they stop it.
 */
#include "quarnel/extras/annotate.hpp"

#include <charconv>
#include <optional>

#include "quarnel/util/text.hpp"

namespace quarnel::extras {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// True for empty text too, so "//(1)!" counts as a comment holding nothing but its marker.
bool blank(std::string_view s) {
  for (char c : s)
    if (!is_space(c)) return false;
  return true;
}

struct Opener {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The comment opener ("<!--", "/*", "(*", "{-", "//", "#", "--", ";" or "%") that ends
// furthest right in `text`, the longest of those ending there (so "<!--" keeps its own
// "--"). One backward pass: the first byte from the right that closes an opener decides.
std::optional<Opener> last_opener(std::string_view text) {
  for (std::size_t end = text.size(); end > 0; --end) {
    const char c = text[end - 1];
    // At the first byte there is nothing before it; NUL matches no opener, so a lone "/" or "-"
    // there is passed over.
    const char before = end >= 2 ? text[end - 2] : '\0';
    switch (c) {
      case '#':
      case ';':
      case '%':
        return Opener{end - 1, end};
      case '*':
        if (before == '/' || before == '(') return Opener{end - 2, end};
        break;
      case '/':
        if (before == '/') return Opener{end - 2, end};
        break;
      case '-':
        if (before != '-' && before != '{') break;
        // For "a <!--" the scan stops at end 6 and finds '<' at 2, giving [2, 6) rather than the
        // "--" at [4, 6).
        if (end >= 4 && text[end - 4] == '<' && text[end - 3] == '!' && before == '-')
          return Opener{end - 4, end};
        return Opener{end - 2, end};
      default:
        break;
    }
  }
  return std::nullopt;
}

// Works from the right end inwards, with offsets relative to the line. In "x = 1; // (2)!" the "("
// is at 10 and the opener at 7, so the marker is [7, 14), the whole comment. Without the "!" it is
// [10, 13), just "(2)".
std::optional<CodeMarker> line_marker(std::string_view line, std::uint64_t highest) {
  std::string_view trimmed = util::text::trim_end(line, util::text::Space::Ascii);
  std::string_view text = trimmed;
  if (text.size() >= 3 && text.ends_with("-->")) {
    text = util::text::trim_end(text.substr(0, text.size() - 3), util::text::Space::Ascii);
  } else if (text.size() >= 2 &&
             (text.ends_with("*/") || text.ends_with("*)") || text.ends_with("-}"))) {
    text = util::text::trim_end(text.substr(0, text.size() - 2), util::text::Space::Ascii);
  }
  bool bang = text.ends_with(")!");
  if (!bang && !text.ends_with(")")) return std::nullopt;
  std::size_t close = text.size() - (bang ? 2 : 1);
  // The number is at most four digits, so its "(" stands within five bytes of the ")".
  std::size_t open = std::string_view::npos;
  for (std::size_t i = close; i > 0 && close - i < 6; --i)
    if (text[i - 1] == '(') {
      open = i - 1;
      break;
    }
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = text.substr(open + 1, close - open - 1);
  const std::optional<std::uint64_t> number = marker_number(digits);
  if (!number || *number > highest) return std::nullopt;

  std::string_view before = text.substr(0, open);
  std::optional<Opener> opener = last_opener(before);
  if (!opener) return std::nullopt;
  // Other words in the comment, as in "// see (1)!", keep the comment in place, and only "(1)!" is
  // covered.
  if (bang && blank(before.substr(opener->end)))
    return CodeMarker{opener->start, trimmed.size(), *number};
  return CodeMarker{open, text.size(), *number};
}

// Calls `take(marker)` for each marker in line order until it returns false.
template <class Take>
void each_marker(std::string_view code, std::uint64_t highest, Take take) {
  if (highest == 0) return;
  std::size_t offset = 0;
  while (offset < code.size()) {
    std::size_t lf = code.find('\n', offset);
    // The line includes its newline, which line_marker trims, so a marker never reaches into the
    // line break.
    std::size_t end = lf == std::string_view::npos ? code.size() : lf + 1;
    if (std::optional<CodeMarker> m = line_marker(code.substr(offset, end - offset), highest)) {
      m->start += offset;
      m->end += offset;
      if (!take(*m)) return;
    }
    offset = end;
  }
}

}  // namespace

std::optional<std::uint64_t> marker_number(std::string_view text) {
  // Four digits cap the value at 9999, so the sum below cannot overflow. Refusing a leading zero
  // rules out both "0" and "01".
  if (text.empty() || text.size() > 4 || text[0] == '0') return std::nullopt;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

std::vector<CodeMarker> code_markers(std::string_view code, std::uint64_t highest) {
  std::vector<CodeMarker> markers;
  each_marker(code, highest, [&](const CodeMarker& m) {
    markers.push_back(m);
    return true;
  });
  return markers;
}

bool has_code_marker(std::string_view code, std::uint64_t highest) {
  bool found = false;
  each_marker(code, highest, [&](const CodeMarker&) {
    found = true;
    return false;
  });
  return found;
}

std::string marker_element(std::uint64_t number) {
  // The largest 64-bit value has 20 digits, so to_chars always has room. It writes no terminating
  // NUL, which is why the digits are appended up to `end`.
  char digits[20];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  std::string out(kMarkerHead);
  out.append(digits, end);
  out += kMarkerTail;
  return out;
}

}  // namespace quarnel::extras
