// A forgiving pull reader: only element nesting and text matter. End tags pop without a
// name check and references split text, so hand-edited or truncated manifests still give
// the values read before their first fault.

#include <string>

#include "quarnel/settings/project.hpp"
#include "quarnel/util/text.hpp"
#include "text.hpp"

namespace quarnel::settings {

namespace {

bool is_name_char(char c) {
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>' || c == '=' ||
           c == '<' || c == '"' || c == '\'');
}

std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::optional<std::string>> xml_fields(
    std::string_view text, const std::vector<std::string_view>& element_path,
    const std::vector<std::string_view>& fields) {
  std::vector<std::optional<std::string>> slots(fields.size());
  std::vector<std::string_view> stack;
  auto on_text = [&](std::string_view raw) {
    if (stack.size() != element_path.size() + 1) return;
    for (std::size_t i = 0; i < element_path.size(); ++i)
      if (stack[i] != element_path[i]) return;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (fields[f] != stack.back() || slots[f]) continue;
      const std::string normal = normalise_line_ends(raw);
      const std::string_view value = util::text::trim(normal, util::text::Space::White);
      if (!value.empty()) slots[f] = std::string(value);
      return;
    }
  };
  auto skip_to = [&](std::size_t from, std::string_view end) -> std::size_t {
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? std::string_view::npos : at + end.size();
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '&') {
      // An entity or character reference is passed over, splitting the text.
      const std::size_t semi = text.find(';', pos);
      if (semi == std::string_view::npos) break;
      pos = semi + 1;
      continue;
    }
    if (text[pos] != '<') {
      std::size_t end = pos;
      while (end < text.size() && text[end] != '<' && text[end] != '&') ++end;
      // Text cut off by the end of the file may be a value cut short: it counts only
      // when markup follows it.
      if (end == text.size()) break;
      on_text(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    const std::string_view rest = text.substr(pos);
    std::size_t next = std::string_view::npos;
    if (rest.starts_with("<!--")) {
      next = skip_to(pos + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      next = skip_to(pos + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      next = skip_to(pos + 2, "?>");
    } else if (rest.starts_with("<!")) {
      // A document type may hold an internal subset in brackets.
      int depth = 0;
      for (std::size_t i = pos + 2; i < text.size(); ++i) {
        if (text[i] == '[')
          ++depth;
        else if (text[i] == ']')
          --depth;
        else if (text[i] == '>' && depth <= 0) {
          next = i + 1;
          break;
        }
      }
    } else if (rest.starts_with("</")) {
      const std::size_t close = text.find('>', pos);
      if (close != std::string_view::npos) {
        if (!stack.empty()) stack.pop_back();
        next = close + 1;
      }
    } else {
      std::size_t i = pos + 1;
      while (i < text.size() && is_name_char(text[i])) ++i;
      if (i == pos + 1) break;  // "<" without a name
      std::string_view name = text.substr(pos + 1, i - pos - 1);
      if (const auto colon = name.find(':'); colon != std::string_view::npos)
        name = name.substr(colon + 1);
      char quote = 0;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          if (text[i - 1] != '/') stack.push_back(name);
          next = i + 1;
          break;
        }
      }
    }
    if (next == std::string_view::npos) break;  // unterminated markup ends the reading
    pos = next;
  }
  return slots;
}

}  // namespace quarnel::settings
