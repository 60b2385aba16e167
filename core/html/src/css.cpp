// Checks of style text: nothing may be loaded from outside, and a diagram's style sheet
// may style only the inside of its own element.
#include <vector>

#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "tables.hpp"

namespace quarnel::html {

namespace {

bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Steps over a quoted string that starts at i; false when a line ends inside it.
bool skip_quote(std::string_view t, std::size_t& i) {
  const char q = t[i++];
  while (i < t.size()) {
    const char c = t[i];
    if (c == '\n' || c == '\r' || c == '\f') return false;
    ++i;
    if (c == q) return true;
  }
  return false;
}

bool selector_ok(std::string_view selector, std::string_view prefix) {
  selector = util::text::trim(selector, util::text::Space::Html);
  if (!selector.starts_with(prefix)) return false;
  std::size_t i = prefix.size();
  if (i < selector.size() && ident_char(selector[i])) return false;
  std::vector<char> closers;
  while (i < selector.size()) {
    const char c = selector[i];
    if (c == '"' || c == '\'') {
      if (!skip_quote(selector, i)) return false;
      continue;
    }
    if (c == '(' || c == '[') {
      closers.push_back(c == '(' ? ')' : ']');
    } else if (c == ')' || c == ']') {
      if (closers.empty() || closers.back() != c) return false;
      closers.pop_back();
    } else if (closers.empty() && (css_space(c) || c == '+' || c == '>' || c == '~')) {
      break;
    }
    ++i;
  }
  while (i < selector.size() && css_space(selector[i])) ++i;
  return i >= selector.size() || (selector[i] != '+' && selector[i] != '~');
}

}  // namespace

bool css_loads_nothing(std::string_view style) {
  std::string lowered(style);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  for (const auto refused : tables::kCssRefused)
    if (lowered.find(refused) != std::string::npos) return false;
  const std::string text = util::utf8::lossy(lowered);
  for (std::size_t at = text.find("url("); at != std::string::npos;
       at = text.find("url(", at + 1)) {
    // As CSS Syntax Level 3 consumes a url token: white space (the ASCII kind only), then
    // either one quote that opens a string argument or the URL itself; in both the URL's
    // first character must make it a fragment of this page.
    std::size_t i = at + 4;
    while (i < text.size() && css_space(text[i])) ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
    if (i >= text.size() || text[i] != '#') return false;
  }
  return true;
}

bool scoped_css_ok(std::string_view sheet, std::string_view id) {
  if (!css_loads_nothing(sheet)) return false;
  std::string prefix = "#";
  prefix.append(id);
  const std::size_t n = sheet.size();
  std::size_t i = 0;
  while (true) {
    while (i < n && css_space(sheet[i])) ++i;
    if (i >= n) return true;
    // The prelude, up to its opening brace at depth 0.
    const std::size_t prelude_start = i;
    std::vector<std::size_t> selector_starts{i};
    std::vector<char> closers;
    bool brace = false;
    while (i < n) {
      const char c = sheet[i];
      if (c == '"' || c == '\'') {
        if (!skip_quote(sheet, i)) return false;
        continue;
      }
      if (c == '(' || c == '[') {
        closers.push_back(c == '(' ? ')' : ']');
      } else if (c == ')' || c == ']') {
        if (closers.empty() || closers.back() != c) return false;
        closers.pop_back();
      } else if (closers.empty()) {
        if (c == '{') {
          brace = true;
          break;
        }
        if (c == ';' || c == '}') return false;
        if (c == ',') selector_starts.push_back(i + 1);
      }
      ++i;
    }
    if (!brace) return false;
    const std::string_view prelude =
        util::text::trim(sheet.substr(prelude_start, i - prelude_start), util::text::Space::Html);
    if (prelude.starts_with('@')) {
      std::string at(prelude.substr(1));
      for (char& c : at)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (!at.starts_with("keyframes ") && !at.starts_with("-webkit-keyframes ")) return false;
    } else {
      selector_starts.push_back(i + 1);
      for (std::size_t s = 0; s + 1 < selector_starts.size(); ++s) {
        const std::size_t from = selector_starts[s];
        const std::size_t to = selector_starts[s + 1] - 1;
        if (!selector_ok(sheet.substr(from, to - from), prefix)) return false;
      }
    }
    // The block, to its own closing brace.
    closers.assign(1, '}');
    ++i;
    while (!closers.empty()) {
      if (i >= n) return false;
      const char c = sheet[i];
      if (c == '"' || c == '\'') {
        if (!skip_quote(sheet, i)) return false;
        continue;
      }
      if (c == '(' || c == '[' || c == '{') {
        closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
      } else if (c == ')' || c == ']' || c == '}') {
        if (closers.back() != c) return false;
        closers.pop_back();
      }
      ++i;
    }
  }
}

}  // namespace quarnel::html
