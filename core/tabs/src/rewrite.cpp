// The line pass: tab headers become markers, tab content loses one level of indentation.

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/tabs/tabs.hpp"

#include "internal.hpp"

namespace quarnel::tabs {

namespace {

struct Pass {
  std::span<const std::string_view> lines;
  std::size_t first_line;
  std::size_t column;
  int depth;
  Scan& scan;
  std::vector<std::string>& out;

  std::string_view body(std::size_t i) const { return split_ending(lines[i]).first; }

  // De-indents lines [from, to] and rewrites them one level deeper. `prefixes` receives what
  // each line lost, when asked for.
  std::vector<std::string> nested(std::size_t from, std::size_t to,
                                  std::vector<std::string_view>* prefixes) const {
    std::vector<std::string_view> inner;
    inner.reserve(to + 1 - from);
    for (std::size_t k = from; k <= to; ++k) {
      std::string_view d = deindent(lines[k]);
      inner.push_back(d);
      if (prefixes) prefixes->push_back(lines[k].substr(0, lines[k].size() - d.size()));
    }
    return rewrite_lines(inner, first_line + from, column + 4, depth + 1, scan);
  }

  // A box's content keeps its indentation: the box pass de-indents it in its turn.
  std::size_t admonition(std::size_t i) {
    out.emplace_back(lines[i]);
    std::size_t j = block_end(lines, i);
    if (j == i) return i;
    std::vector<std::string_view> prefixes;
    std::vector<std::string> inner = nested(i + 1, j, &prefixes);
    for (std::size_t k = 0; k < inner.size(); ++k) {
      std::string line(prefixes[k]);
      // A group end marker stands in for a blank line, which lost no indentation; it needs
      // the box's, or it would end the box and leave the rest of its content outside.
      if (prefixes[k].empty() && blank(body(i + 1 + k)) && !blank(split_ending(inner[k]).first))
        line = "    ";
      line += inner[k];
      out.push_back(std::move(line));
    }
    return j;
  }

  // A group starting with the header at line `i`; returns the last line it consumed.
  std::size_t group(std::size_t i, Header h) {
    Group g;
    g.depth = depth;
    for (;;) {
      auto [text, ending] = split_ending(lines[i]);
      std::string marker(kTabMarker);
      marker += ending;
      out.push_back(std::move(marker));
      std::size_t j = block_end(lines, i);
      if (j > i)
        for (std::string& line : nested(i + 1, j, nullptr)) out.push_back(std::move(line));
      g.members.push_back(Member{std::string(h.title), std::string(text), first_line + i,
                                 column + h.title_offset, first_line + j, h.selected});

      // The group goes on with the next header after blank lines, unless it starts a group
      // of its own.
      std::size_t k = j + 1;
      while (k < lines.size() && blank(body(k))) ++k;
      std::optional<Header> next;
      if (k < lines.size()) next = header(body(k));
      if (next && !next->new_group) {
        for (std::size_t b = j + 1; b < k; ++b) out.emplace_back(lines[b]);
        i = k;
        h = *next;
        continue;
      }
      std::size_t last = j;
      if (j + 1 < lines.size() && blank(body(j + 1))) {
        std::string end(kGroupEndMarker);
        end += split_ending(lines[j + 1]).second;
        out.push_back(std::move(end));
        g.closed = first_line + j + 1;
        last = j + 1;
      }
      scan.groups.push_back(std::move(g));
      return last;
    }
  }

  // A group or box that stands `k` columns in, inside a list item: the item's lines from `i` on
  // are read as if at column 0 and keep their indentation; a marker that takes a blank
  // line's place gets it too, so the item goes on around the group.
  std::size_t in_item(std::size_t i, std::size_t k) {
    std::vector<std::string_view> shifted{lines[i].substr(k)};
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      std::string_view b = body(j);
      if (!blank(b) && strip_spaces(b, k).size() == b.size()) break;
      shifted.push_back(strip_spaces(lines[j], k));
    }
    std::vector<std::string> inner;
    inner.reserve(shifted.size());
    Pass{shifted, first_line + i, column + k, depth, scan, inner}.run();
    for (std::size_t n = 0; n < inner.size(); ++n) {
      if (blank(split_ending(inner[n]).first)) {
        out.emplace_back(lines[i + n]);
      } else {
        std::string line(k, ' ');
        line += inner[n];
        out.push_back(std::move(line));
      }
    }
    return i + shifted.size() - 1;
  }

  void run() {
    Fence fence;
    ItemColumns items;
    bool in_comment = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string_view text = body(i);
      if (in_comment) {
        out.emplace_back(lines[i]);
        if (text.find("-->") != std::string_view::npos) in_comment = false;
        continue;
      }
      if (in_fence(fence, text)) {
        out.emplace_back(lines[i]);
        continue;
      }
      std::size_t lead = 0;
      while (lead < text.size() && blank_char(text[lead])) ++lead;
      if (lead < 4 && text.substr(lead).starts_with("<!--")) {
        out.emplace_back(lines[i]);
        in_comment = text.substr(lead + 4).find("-->") == std::string_view::npos;
        continue;
      }
      const std::optional<std::size_t> at = items.inside(text);
      if (admonitions::header(text)) {
        i = admonition(i);
        continue;
      }
      if (at && *at > 0 && (header(text.substr(*at)) || admonitions::header(text.substr(*at)))) {
        i = in_item(i, *at);
        continue;
      }
      if (std::optional<Header> h = header(text)) {
        i = group(i, *h);
        in_comment = false;
        continue;
      }
      if (looks_like_header(text))
        scan.malformed.push_back({first_line + i, column, std::string(text)});
      out.emplace_back(lines[i]);
    }
  }
};

}  // namespace

std::vector<std::string> rewrite_lines(std::span<const std::string_view> lines,
                                       std::size_t first_line, std::size_t column, int depth,
                                       Scan& scan) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  if (depth >= kMaxDepth) {
    for (std::string_view line : lines) out.emplace_back(line);
    return out;
  }
  Pass{lines, first_line, column, depth, scan, out}.run();
  return out;
}

}  // namespace quarnel::tabs
