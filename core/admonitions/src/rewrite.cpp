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

}  // namespace

std::string rewrite_lines(std::span<const std::string_view> lines, int depth,
                          std::size_t first_line, bool details, bool attribute_lists,
                          FlagsMap& flags) {
  if (depth > kMaxDepth) return join(lines);
  std::string out;
  tabs::Fence fence;
  std::vector<std::string_view> body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto [text, ending] = tabs::split_ending(lines[i]);
    std::optional<Header> h;
    if (!tabs::in_fence(fence, text)) h = header(text);
    if (!h) {
      out += lines[i];
      continue;
    }
    if (auto f = flags_of(*h, details, attribute_lists)) flags[first_line + i] = *f;
    alert_line(out, *h, ending);

    std::size_t end = tabs::block_end(lines, i);
    body.clear();
    for (std::size_t k = i + 1; k <= end; ++k) body.push_back(tabs::deindent(lines[k]));
    std::string inner =
        rewrite_lines(body, depth + 1, first_line + i + 1, details, attribute_lists, flags);
    std::string_view rest = inner;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
      auto [b, e] = tabs::split_ending(rest.substr(0, n));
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
