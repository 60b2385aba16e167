#include "quarnel/admonitions/admonitions.hpp"

#include "quarnel/util/text.hpp"

namespace quarnel::admonitions {

namespace {

bool white(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool kind_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Whether only spaces and tabs stand before `at` on its line. Each call reads back over the
// blanks just before `at`, which no other marker's call reads: linear over the text.
bool starts_line(std::string_view text, std::size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  return at == 0 || text[at - 1] == '\n';
}

}  // namespace

bool may_hold_boxes(std::string_view text) {
  for (std::size_t at = text.find("!!! "); at != std::string_view::npos;
       at = text.find("!!! ", at + 1))
    if (starts_line(text, at)) return true;
  // "??? " and "???+ " in one search.
  for (std::size_t at = text.find("???"); at != std::string_view::npos;
       at = text.find("???", at + 1)) {
    const std::string_view rest = text.substr(at + 3);
    if ((rest.starts_with(' ') || rest.starts_with("+ ")) && starts_line(text, at)) return true;
  }
  return false;
}

std::optional<Header> header(std::string_view line) {
  // Every marker starts so, and the pass asks of every line: most go before any record is
  // made for them.
  if (line.empty() || (line.front() != '!' && line.front() != '?')) return std::nullopt;
  struct Marker {
    std::string_view text;
    Style style;
  };
  // "???+ " before "??? ", which is not its prefix but reads alike.
  constexpr Marker kMarkers[] = {
      {"!!! ", Style::Plain}, {"???+ ", Style::Open}, {"??? ", Style::Closed}};
  Header h;
  std::string_view rest;
  bool found = false;
  for (const Marker& m : kMarkers) {
    if (line.starts_with(m.text)) {
      h.style = m.style;
      rest = util::text::trim(line.substr(m.text.size()), util::text::Space::Ascii);
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;

  std::string_view words = rest;
  if (std::size_t q = rest.find('"'); q != std::string_view::npos) {
    if (rest.back() != '"' || rest.size() - 1 == q) return std::nullopt;
    h.title = std::string(rest.substr(q + 1, rest.size() - q - 2));
    words = util::text::trim(rest.substr(0, q), util::text::Space::Ascii);
  }

  bool first = true;
  while (!words.empty()) {
    std::size_t n = 0;
    while (n < words.size() && !white(words[n])) ++n;
    std::string_view word = words.substr(0, n);
    if (first) {
      for (char c : word) {
        if (!kind_char(c)) return std::nullopt;
        h.kind += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      }
      first = false;
    } else if (word == "annotate") {
      h.annotate = true;
    }
    words = util::text::trim(words.substr(n), util::text::Space::Ascii);
  }
  if (h.kind.empty()) return std::nullopt;
  return h;
}

}  // namespace quarnel::admonitions
