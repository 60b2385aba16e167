#include <algorithm>
#include <cstdint>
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

// Appends a box's rewritten body as the lines of its quote, `k` columns in.
void quote_into(std::string& out, std::string_view inner, std::size_t k) {
  while (!inner.empty()) {
    std::size_t nl = inner.find('\n');
    std::size_t n = nl == std::string_view::npos ? inner.size() : nl + 1;
    auto [b, e] = quarnel::lines::split_ending(inner.substr(0, n));
    out.append(k, ' ');
    out += quarnel::lines::blank(b) ? ">" : "> ";
    if (!quarnel::lines::blank(b)) out += b;
    out += e;
    inner.remove_prefix(n);
  }
}

// A line after a box's header standing `k` columns in (in a list item), as its body holds
// it; none when the line ends the body, being indented less than the box or, not blank,
// less than four columns further.
struct BodyLine {
  std::string_view text;  // as if the box stood at column 0, and without the body's indent
  bool blank = false;
};
std::optional<BodyLine> body_line(std::string_view line, std::size_t k) {
  const std::string_view shifted = quarnel::lines::strip_spaces(line, k);
  const bool blank = quarnel::lines::blank(quarnel::lines::split_ending(line).first);
  if (!blank && ((k > 0 && shifted.size() == line.size()) ||
                 (!shifted.starts_with("    ") && !shifted.starts_with('\t'))))
    return std::nullopt;
  return BodyLine{quarnel::lines::deindent(shifted), blank};
}

// Appends `lines` with their boxes rewritten to `out`.
// Records `line` as one that ends a box, keeping `ends` ascending: a nested box's ends are
// found before the outer box's.
void box_end(BoxEnds* ends, std::size_t line) {
  if (ends == nullptr) return;
  const auto at = static_cast<std::uint32_t>(std::min<std::size_t>(line, UINT32_MAX));
  ends->insert(std::upper_bound(ends->begin(), ends->end(), at), at);
}

bool blank_line(std::string_view line) {
  return quarnel::lines::blank(quarnel::lines::split_ending(line).first);
}

void rewrite_into(std::span<const std::string_view> lines, int depth, std::size_t first_line,
                  bool details, bool attribute_lists, FlagsMap& flags, BoxEnds* ends,
                  std::string& out) {
  quarnel::lines::Fence fence;
  std::vector<std::string_view> body;
  // Documentation sites indent a box under the list item that holds it; read at column 0
  // only, the box became text and code.
  quarnel::lines::ItemColumns items;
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
      out += lines[i];
      continue;
    }
    if (auto f = flags_of(*h, details, attribute_lists)) flags[first_line + i] = *f;
    out.append(k, ' ');
    alert_line(out, *h, ending);

    // The box's lines as if it stood at column 0: up to the first line indented less than
    // the box or, after its blank lines, less than four columns further. Read no further:
    // a copy of all the lines after each header made a run of headers quadratic.
    std::size_t end = i;
    body.clear();
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::optional<BodyLine> b = body_line(lines[j], k);
      if (!b) break;
      if (!b->blank) end = j;
      body.push_back(b->text);
    }
    body.resize(end - i);
    quote_into(
        out,
        rewrite_lines(body, depth + 1, first_line + i + 1, details, attribute_lists, flags, ends),
        k);
    if (end + 1 < lines.size() && !blank_line(lines[end + 1])) box_end(ends, first_line + end + 1);
    i = end;
  }
}

}  // namespace

std::string rewrite_lines(std::span<const std::string_view> lines, int depth,
                          std::size_t first_line, bool details, bool attribute_lists,
                          FlagsMap& flags, BoxEnds* ends) {
  if (depth > kMaxDepth) return join(lines);
  std::string out;
  rewrite_into(lines, depth, first_line, details, attribute_lists, flags, ends, out);
  return out;
}

std::optional<std::string> rewrite_boxes(std::string_view text, std::size_t first_line,
                                         bool details, bool attribute_lists, FlagsMap& flags,
                                         BoxEnds* ends) {
  // The lines are read in place, and most of them by their first byte alone: only a line
  // starting with a blank or a marker can open a fence or an item or be a header, and only
  // a line holding the fence's byte can close it. Where the next backtick and tilde lie is
  // kept and looked up again only once passed.
  std::string out;
  std::size_t copied = 0;  // the text before this offset is in `out`
  bool found = false;
  quarnel::lines::Fence fence;
  quarnel::lines::ItemColumns items;
  std::vector<std::string_view> body;
  // The next '`' and '~' at or after these offsets, or npos; looked for once needed.
  std::size_t ticks = 0, tildes = 0;
  const auto next = [&](std::size_t& at, char c, std::size_t from) {
    if (at != std::string_view::npos && at < from) at = text.find(c, from);
    return at;
  };
  const auto line_end = [&](std::size_t from) {
    const std::size_t nl = text.find('\n', from);
    return nl == std::string_view::npos ? text.size() : nl + 1;
  };
  std::size_t i = 0;  // index of the line at `pos`
  for (std::size_t pos = 0, end = 0; pos < text.size(); pos = end, ++i) {
    end = line_end(pos);
    if (fence.ch != 0) {
      // Inside a fence outside any list item only a line holding the fence's byte can
      // close it; every other line is code.
      if (fence.indent == 0 && next(fence.ch == '`' ? ticks : tildes, fence.ch, pos) >= end)
        continue;
    } else {
      // A line starting with a byte that is no blank, no item marker, no fence and no box
      // marker opens nothing and closes every open item.
      const unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c == '\n') continue;
      if (c > ' ' && c != '-' && c != '*' && c != '+' && c != '!' && c != '?' && c != '`' &&
          c != '~' && (c < '0' || c > '9')) {
        items.close_all();
        continue;
      }
    }
    const std::string_view line = text.substr(pos, end - pos);
    const std::string_view head = quarnel::lines::split_ending(line).first;
    std::optional<Header> h;
    std::size_t k = 0;  // the columns the box stands in, for a box inside a list item
    // Outside a fence a line without a backtick or a tilde opens none.
    const bool code = fence.ch != 0 || next(ticks, '`', pos) < end || next(tildes, '~', pos) < end
                          ? quarnel::lines::in_fence(fence, head)
                          : false;
    if (!code) {
      const std::optional<std::size_t> at = items.inside(head);
      h = header(head);
      if (!h && at && *at > 0 && (h = header(head.substr(*at)))) k = *at;
    }
    if (!h) continue;
    if (!found) {
      found = true;
      out.reserve(text.size() + text.size() / 8);
    }
    out.append(text.substr(copied, pos - copied));
    if (auto f = flags_of(*h, details, attribute_lists)) flags[first_line + i] = *f;
    out.append(k, ' ');
    alert_line(out, *h, line.substr(head.size()));

    // The box's lines, as if it stood at column 0: up to the first line indented less than
    // the box (in a list item) or, after its blank lines, less than four columns further.
    std::size_t last = i, last_end = end;
    body.clear();
    std::size_t j = i + 1;
    for (std::size_t from = end, to = 0; from < text.size(); from = to, ++j) {
      to = line_end(from);
      const std::optional<BodyLine> b = body_line(text.substr(from, to - from), k);
      if (!b) break;
      if (!b->blank) {
        last = j;
        last_end = to;
      }
      body.push_back(b->text);
    }
    body.resize(last - i);
    quote_into(
        out, rewrite_lines(body, 1, first_line + i + 1, details, attribute_lists, flags, ends), k);
    if (last_end < text.size() && !blank_line(text.substr(last_end, line_end(last_end) - last_end)))
      box_end(ends, first_line + last + 1);
    copied = last_end;
    i = last;
    end = last_end;
  }
  if (!found) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace quarnel::admonitions
