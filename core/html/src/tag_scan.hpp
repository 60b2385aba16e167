#pragma once
// The light tag tokenizer shared by the raw-HTML tag list and the parse budget: comments,
// declarations and processing instructions are skipped, quoted values stepped over, and
// the content of raw-text elements read as text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace quarnel::html::detail {

inline bool is_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

inline constexpr std::array<std::string_view, 8> kRawTextElements = {
    "xmp", "style", "title", "script", "iframe", "noembed", "textarea", "noframes"};

inline bool is_raw_text(std::string_view name) {
  for (const auto r : kRawTextElements)
    if (iequals(name, r)) return true;
  return false;
}

// Calls visit(closing, name, attributes) for every tag, name as written, with the number
// of attributes written in it.
template <typename Visit>
void scan(std::string_view t, Visit&& visit) {
  const std::size_t n = t.size();
  std::size_t pos = 0;
  while (true) {
    const std::size_t lt = t.find('<', pos);
    if (lt == std::string_view::npos || lt + 1 >= n) return;
    const char next = t[lt + 1];
    if (next == '!' && t.substr(lt + 2, 2) == "--") {
      const std::size_t from = lt + 2;
      const std::size_t dash = t.find("-->", from);
      const std::size_t stop = dash == std::string_view::npos ? n : dash;
      // Only a "--!>" that starts before the "-->" counts: searching past it would read
      // the rest of the text again for every comment.
      const std::size_t window = std::min(n, stop + 3) - from;
      const std::size_t found = t.substr(from, window).find("--!>");
      const std::size_t bang = found == std::string_view::npos ? found : from + found;
      if (bang != std::string_view::npos && bang < stop)
        pos = bang + 4;
      else
        pos = dash == std::string_view::npos ? n : dash + 3;
      continue;
    }
    if (next == '!' || next == '?') {
      const std::size_t gt = t.find('>', lt + 2);
      if (gt == std::string_view::npos) return;
      pos = gt + 1;
      continue;
    }
    bool closing = false;
    std::size_t start = lt + 1;
    if (next == '/') {
      closing = true;
      start = lt + 2;
      if (start >= n) return;
    }
    if (!is_alpha(t[start])) {
      pos = start;
      continue;
    }
    std::size_t i = start;
    while (i < n && !is_space(t[i]) && t[i] != '/' && t[i] != '>') ++i;
    const std::string_view name = t.substr(start, i - start);
    // Attributes up to the tag's end.
    std::size_t attributes = 0;
    while (i < n) {
      const char c = t[i];
      if (is_space(c) || c == '/') {
        ++i;
        continue;
      }
      if (c == '>') {
        ++i;
        break;
      }
      while (i < n && !is_space(t[i]) && t[i] != '/' && t[i] != '=' && t[i] != '>') ++i;
      ++attributes;
      while (i < n && is_space(t[i])) ++i;
      if (i < n && t[i] == '=') {
        ++i;
        while (i < n && is_space(t[i])) ++i;
        if (i < n && (t[i] == '"' || t[i] == '\'')) {
          const std::size_t q = t.find(t[i], i + 1);
          i = q == std::string_view::npos ? n : q + 1;
        } else {
          while (i < n && !is_space(t[i]) && t[i] != '>') ++i;
        }
      }
    }
    visit(closing, name, attributes);
    pos = i;
    if (!closing && is_raw_text(name)) {
      // The content runs to "</" and the name in any letter case.
      std::size_t at = i;
      while (true) {
        at = t.find("</", at);
        if (at == std::string_view::npos) return;
        if (iequals(t.substr(at + 2, name.size()), name)) break;
        at += 2;
      }
      pos = at;
    }
  }
}

}  // namespace quarnel::html::detail
