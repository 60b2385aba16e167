#include "quarnel/extras/annotate.hpp"

#include <array>
#include <optional>

#include "quarnel/util/text.hpp"

namespace quarnel::extras {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool blank(std::string_view s) {
  for (char c : s)
    if (!is_space(c)) return false;
  return true;
}

// Openers in the order they are tried; a later one wins when it ends further right, or at the
// same byte and is at least as long (so "<!--" keeps its own "--").
constexpr std::array<std::string_view, 9> kOpeners{"<!--", "/*", "(*", "{-", "//",
                                                   "#",    "--", ";",  "%"};

// Where `word` last stands in `text`, as rfind finds it, but found by its first byte: rfind
// compares the whole word at every place, a call each.
std::size_t last_place(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return text.rfind(word);
  for (std::size_t at = text.size() - word.size();; --at) {
    at = text.rfind(word[0], at);
    if (at == std::string_view::npos) return at;
    if (text.substr(at, word.size()) == word) return at;
    if (at == 0) return std::string_view::npos;
  }
}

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
  std::size_t open = text.rfind('(', close);
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view digits = text.substr(open + 1, close - open - 1);
  if (!valid_number(digits)) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) number = number * 10 + static_cast<std::uint64_t>(c - '0');
  if (number > highest) return std::nullopt;

  std::string_view before = text.substr(0, open);
  std::optional<std::size_t> opener_start;
  std::size_t opener_end = 0, opener_length = 0;
  for (std::string_view opener : kOpeners) {
    std::size_t at = last_place(before, opener);
    if (at == std::string_view::npos) continue;
    std::size_t end = at + opener.size();
    if (!opener_start || end > opener_end ||
        (end == opener_end && opener.size() >= opener_length)) {
      opener_start = at;
      opener_end = end;
      opener_length = opener.size();
    }
  }
  if (!opener_start) return std::nullopt;
  if (bang && blank(before.substr(opener_end)))
    return CodeMarker{*opener_start, trimmed.size(), number};
  return CodeMarker{open, text.size(), number};
}

}  // namespace

bool valid_number(std::string_view text) {
  if (text.empty() || text.size() > 4 || text[0] == '0') return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<CodeMarker> code_markers(std::string_view code, std::uint64_t highest) {
  std::vector<CodeMarker> markers;
  if (highest == 0) return markers;
  std::size_t offset = 0;
  while (offset < code.size()) {
    std::size_t lf = code.find('\n', offset);
    std::size_t end = lf == std::string_view::npos ? code.size() : lf + 1;
    if (std::optional<CodeMarker> m = line_marker(code.substr(offset, end - offset), highest)) {
      m->start += offset;
      m->end += offset;
      markers.push_back(*m);
    }
    offset = end;
  }
  return markers;
}

std::string marker_element(std::uint64_t number) {
  return "<qnv-annotation data-n=\"" + std::to_string(number) + "\"></qnv-annotation>";
}

std::string code_html(std::string_view code, std::uint64_t highest) {
  std::string out;
  out.reserve(code.size() + 64);
  std::size_t at = 0;
  for (const CodeMarker& m : code_markers(code, highest)) {
    out += util::text::escape_html(code.substr(at, m.start - at));
    out += marker_element(m.number);
    at = m.end;
  }
  out += util::text::escape_html(code.substr(at));
  return out;
}

}  // namespace quarnel::extras
