#include <optional>
#include <vector>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/lines/lines.hpp"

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
    {"tip", 1},       {"hint", 1},    {"done", 1},    {"check", 1},     {"success", 1},
    {"important", 2}, {"warning", 3}, {"caution", 3}, {"attention", 3}, {"bug", 4},
    {"fail", 4},      {"error", 4},   {"danger", 4},  {"failure", 4},   {"missing", 4},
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

// Appends `lines` with their boxes rewritten to `out`. With `only_boxes`, lines without a
// box are not copied: most texts the pass looks at hold none, and a copy of a large text
// is as many fresh pages. Whether anything was written.
bool rewrite_into(std::span<const std::string_view> lines, int depth, std::size_t first_line,
                  bool details, bool attribute_lists, FlagsMap& flags, std::string& out,
                  bool only_boxes) {
  bool copying = !only_boxes;
  quarnel::lines::Fence fence;
  std::vector<std::string_view> body;
  // Documentation sites indent a box under the list item that holds it; read at column 0
  // only, the box became text and code.
  quarnel::lines::ItemColumns items;
  std::vector<std::string_view> shifted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto [text, ending] = quarnel::lines::split_ending(lines[i]);
    std::optional<Header> h;
    std::size_t k = 0;  // the columns the box stands in, for a box inside a list item
    if (!quarnel::lines::in_fence(fence, text)) {
      const std::optional<std::size_t> at = items.inside(text);
      h = header(text);
      if (!h && at && *at > 0 && (h = header(text.substr(*at)))) k = *at;
    }
    if (!h) {
      if (copying) out += lines[i];
      continue;
    }
    if (!copying) {
      copying = true;
      out += join(lines.first(i));
    }
    if (auto f = flags_of(*h, details, attribute_lists)) flags[first_line + i] = *f;
    out.append(k, ' ');
    alert_line(out, *h, ending);

    // The box's lines as if it stood at column 0: up to the first line indented less.
    shifted.clear();
    shifted.push_back(lines[i].substr(k));
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      std::string_view b = quarnel::lines::split_ending(lines[j]).first;
      if (!quarnel::lines::blank(b) && quarnel::lines::strip_spaces(b, k).size() == b.size() &&
          k > 0)
        break;
      shifted.push_back(quarnel::lines::strip_spaces(lines[j], k));
    }
    const std::size_t end = i + quarnel::lines::block_end(shifted, 0);
    body.clear();
    for (std::size_t j = i + 1; j <= end; ++j)
      body.push_back(quarnel::lines::deindent(shifted[j - i]));
    std::string inner =
        rewrite_lines(body, depth + 1, first_line + i + 1, details, attribute_lists, flags);
    std::string_view rest = inner;
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      std::size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
      auto [b, e] = quarnel::lines::split_ending(rest.substr(0, n));
      out.append(k, ' ');
      out += quarnel::lines::blank(b) ? ">" : "> ";
      if (!quarnel::lines::blank(b)) out += b;
      out += e;
      rest.remove_prefix(n);
    }
    i = end;
  }
  return copying;
}

}  // namespace

std::string rewrite_lines(std::span<const std::string_view> lines, int depth,
                          std::size_t first_line, bool details, bool attribute_lists,
                          FlagsMap& flags) {
  if (depth > kMaxDepth) return join(lines);
  std::string out;
  (void)rewrite_into(lines, depth, first_line, details, attribute_lists, flags, out, false);
  return out;
}

std::optional<std::string> rewrite_boxes(std::span<const std::string_view> lines,
                                         std::size_t first_line, bool details, bool attribute_lists,
                                         FlagsMap& flags) {
  std::string out;
  if (!rewrite_into(lines, 0, first_line, details, attribute_lists, flags, out, true))
    return std::nullopt;
  return out;
}

}  // namespace quarnel::admonitions
