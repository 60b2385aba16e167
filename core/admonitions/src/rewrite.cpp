#include <optional>
#include <vector>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/tabs/lines.hpp"

namespace quarnel::admonitions {

namespace {

// Boxes nested deeper than this stay as written.
constexpr int kMaxDepth = 15;

struct AlertName {
  std::string_view upper;
  std::string_view lower;
};
constexpr AlertName kAlerts[] = {{"NOTE", "note"},
                                 {"TIP", "tip"},
                                 {"IMPORTANT", "important"},
                                 {"WARNING", "warning"},
                                 {"CAUTION", "caution"}};

struct KindRow {
  std::string_view kind;
  int alert;
};
constexpr KindRow kKinds[] = {
    {"tip", 1},     {"hint", 1},     {"done", 1},    {"check", 1},   {"success", 1},
    {"important", 2},
    {"warning", 3}, {"caution", 3},  {"attention", 3},
    {"bug", 4},     {"fail", 4},     {"error", 4},   {"danger", 4},  {"failure", 4},
    {"missing", 4},
};

int alert_of(std::string_view kind) {
  for (const KindRow& row : kKinds)
    if (row.kind == kind) return row.alert;
  return 0;
}

std::string join(std::span<const std::string_view> lines) {
  std::size_t n = 0;
  for (std::string_view l : lines) n += l.size();
  std::string out;
  out.reserve(n);
  for (std::string_view l : lines) out += l;
  return out;
}

std::optional<Flags> flags_of(const Header& h, bool details, bool attribute_lists) {
  if (details && h.style != Style::Plain)
    return Flags{h.annotate && attribute_lists,
                 h.style == Style::Closed ? State::Closed : State::Open};
  if (h.annotate && attribute_lists) return Flags{true, State::NotCollapsible};
  return std::nullopt;
}

void alert_line(std::string& out, const Header& h, std::string_view ending) {
  const AlertName& alert = kAlerts[alert_of(h.kind)];
  out += "> [!";
  out += alert.upper;
  out += ']';
  if (h.title && !h.title->empty()) {
    out += ' ';
    out += *h.title;
  } else if (h.kind != alert.lower) {  // the kind is lower-case already
    out += ' ';
    out += h.kind;
    std::size_t at = out.size() - h.kind.size();
    for (std::size_t k = at; k < out.size(); ++k) {
      if (out[k] >= 'a' && out[k] <= 'z') {
        out[k] = static_cast<char>(out[k] - 32);
        break;
      }
      if (out[k] >= 'A' && out[k] <= 'Z') break;
    }
  }
  out += ending;
}

std::size_t leading_spaces(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// The content column of a list item that `text` opens at column `at`, when it opens one
// with text after its marker.
std::optional<std::size_t> item_content(std::string_view text, std::size_t at) {
  std::size_t p = at;
  if (p < text.size() && (text[p] == '-' || text[p] == '*' || text[p] == '+')) {
    ++p;
  } else {
    std::size_t digits = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9' && digits < 10) ++p, ++digits;
    if (digits == 0 || digits > 9 || p >= text.size() || (text[p] != '.' && text[p] != ')')) return std::nullopt;
    ++p;
  }
  const std::size_t marker_end = p;
  while (p < text.size() && text[p] == ' ') ++p;
  if (p == marker_end || p >= text.size() || tabs::blank(text.substr(p))) return std::nullopt;
  return p - marker_end > 4 ? marker_end + 1 : p;
}

// A line indented by exactly `k` spaces loses them; a blank line stays as it is.
std::string_view strip_columns(std::string_view line, std::size_t k) {
  return leading_spaces(line) >= k ? line.substr(k) : line;
}

}  // namespace

std::string rewrite_lines(std::span<const std::string_view> lines, int depth,
                          std::size_t first_line, bool details, bool attribute_lists,
                          FlagsMap& flags) {
  if (depth > kMaxDepth) return join(lines);
  std::string out;
  tabs::Fence fence;
  std::vector<std::string_view> body;
  // Content columns of the list items open at this line. Documentation sites indent a box
  // under the item that holds it; read at column 0 only, the box became text and code.
  std::vector<std::size_t> items;
  std::vector<std::string_view> shifted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto [text, ending] = tabs::split_ending(lines[i]);
    std::optional<Header> h;
    std::size_t k = 0;  // the columns the box stands in, for a box inside a list item
    if (!tabs::in_fence(fence, text)) {
      h = header(text);
      if (!h && !tabs::blank(text) && text.find('\t') == std::string_view::npos) {
        const std::size_t ind = leading_spaces(text);
        while (!items.empty() && items.back() > ind) items.pop_back();
        // Python-Markdown indents an item's blocks four spaces whatever its marker's width,
        // so the box may stand anywhere in the item's content short of indented code.
        if (!items.empty() && ind < items.back() + 4 && (h = header(text.substr(ind)))) {
          k = ind;
        } else if (ind < (items.empty() ? 4 : items.back() + 4)) {
          if (auto c = item_content(text, ind)) items.push_back(*c);
        }
      } else if (h) {
        items.clear();
      }
    }
    if (!h) {
      out += lines[i];
      continue;
    }
    if (auto f = flags_of(*h, details, attribute_lists)) flags[first_line + i] = *f;
    out.append(k, ' ');
    alert_line(out, *h, ending);

    // The box's lines as if it stood at column 0: up to the first line indented less.
    shifted.clear();
    shifted.push_back(lines[i].substr(k));
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      std::string_view b = tabs::split_ending(lines[j]).first;
      if (!tabs::blank(b) && leading_spaces(b) < k) break;
      shifted.push_back(strip_columns(lines[j], k));
    }
    const std::size_t end = i + tabs::block_end(shifted, 0);
    body.clear();
    for (std::size_t j = i + 1; j <= end; ++j) body.push_back(tabs::deindent(shifted[j - i]));
    std::string inner =
        rewrite_lines(body, depth + 1, first_line + i + 1, details, attribute_lists, flags);
    std::string_view rest = inner;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
      auto [b, e] = tabs::split_ending(rest.substr(0, n));
      out.append(k, ' ');
      out += tabs::blank(b) ? ">" : "> ";
      if (!tabs::blank(b)) out += b;
      out += e;
      rest.remove_prefix(n);
    }
    i = end;
  }
  return out;
}

}  // namespace quarnel::admonitions
