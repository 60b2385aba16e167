// The line pass: pairs each opener with its closing line and swaps both for markers.

#include <algorithm>
#include <optional>

#include "quarnel/util/text.hpp"
#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/mdhtml/mdhtml.hpp"
#include "text.hpp"

namespace quarnel::mdhtml {

namespace {

// A value no line index can take: in Pairing::pairs it means unpaired, in the stacks a tag that
// needs no record.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// A stack entry for an opening tag somewhere inside a line.
constexpr std::size_t kUntracked = kNone;

// Tags of the two elements inside a line with other content, in their order.
struct InlineTag {
  Tag tag;
  bool closing;
};

// Reports the div and section tags of a line from left to right, so a line that closes one element
// and opens the next pops before it pushes. The name must end at white space, a slash, '>' or the
// end of the line: divx is passed over, while a tag whose attributes run on to the next line
// counts.
template <class F>
void inline_tags(std::string_view body, F&& apply) {
  for (std::size_t at = body.find('<'); at != std::string_view::npos; at = body.find('<', at + 1)) {
    std::size_t p = at + 1;
    bool closing = p < body.size() && body[p] == '/';
    if (closing) ++p;
    std::optional<Tag> tag;
    std::size_t end = p;
    if (ascii_istarts_with(body.substr(p), "div")) {
      tag = Tag{Tag::Div};
      end = p + 3;
    } else if (ascii_istarts_with(body.substr(p), "section")) {
      tag = Tag{Tag::Section};
      end = p + 7;
    }
    if (!tag) continue;
    if (end < body.size() && !ascii_space(body[end]) && body[end] != '/' && body[end] != '>')
      continue;
    apply(InlineTag{*tag, closing});
  }
}

// What scan 1 learns, by line index.
struct Pairing {
  std::vector<std::optional<Layout>> openers;
  std::vector<std::size_t> pairs;  // opener index -> closer index, kNone when unpaired
  // Set for an opener whose closing tag shares a line with other content, or is absent. An index
  // leaves its stack once at most, so it is never both paired and bad.
  std::vector<bool> bad;
  bool any_opener = false;
};

// Both scans go through this one state machine: the second relies on seeing the same lines as
// skipped, box headers or others as the first, or the indexes in Pairing would no longer fit.
struct Scan {
  std::optional<std::string_view> raw;  // the closing text of an open raw-text block
  Fence fence;

  enum class Line { Skip, Admonition, Other };
  // Rules 1 to 3: what the line is to the scans. Rule 4 (a raw-text block starting after
  // the line) is the caller's, once it knows whether the line is a tag line.
  Line step(std::string_view body) {
    if (raw) {
      if (ascii_ifind(body, *raw) != std::string_view::npos) raw.reset();
      return Line::Skip;
    }
    if (in_fence(fence, body)) {
      raw.reset();
      return Line::Skip;
    }
    if (admonitions::header(body)) return Line::Admonition;
    return Line::Other;
  }
};

// Matches tags like brackets, with one stack per element name, so a section tag can't close a div.
// With an opener at 0, a plain div at 1 and closers at 2 and 3, the closer at 2 pops the untracked
// entry and the one at 3 pops index 0, which gives pairs[0] = 3.
Pairing pair_lines(std::span<const std::string_view> lines) {
  const std::size_t n = lines.size();
  Pairing p;
  p.openers.assign(n, std::nullopt);
  p.pairs.assign(n, kNone);
  p.bad.assign(n, false);
  std::vector<std::size_t> stacks[2];
  Scan scan;
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view body = split_ending(lines[i]).first;
    Scan::Line kind = scan.step(body);
    if (kind == Scan::Line::Skip) continue;
    if (kind == Scan::Line::Admonition) {
      i = block_end(lines, i);  // the body is rewritten by its own invocation
      continue;
    }
    std::optional<Opener> open = opener(body);
    std::optional<Tag> close = open ? std::nullopt : closer(body);
    if (!open && !close)
      scan.raw = raw_block_end(body);
    else
      scan.raw.reset();
    if (open) {
      p.openers[i] = open->layout;
      p.any_opener = true;
      stacks[open->tag.name].push_back(i);
      continue;
    }
    if (close) {
      auto& stack = stacks[close->name];
      if (stack.empty()) continue;
      std::size_t top = stack.back();
      stack.pop_back();
      if (top != kUntracked) p.pairs[top] = i;
      continue;
    }
    inline_tags(body, [&](InlineTag t) {
      auto& stack = stacks[t.tag.name];
      if (!t.closing) {
        stack.push_back(kUntracked);
        return;
      }
      if (stack.empty()) return;
      std::size_t top = stack.back();
      stack.pop_back();
      if (top != kUntracked) p.bad[top] = true;  // its closing tag shares a line
    });
  }
  for (auto& stack : stacks)
    for (std::size_t i : stack)
      if (i != kUntracked) p.bad[i] = true;  // never closed
  return p;
}

std::string_view leading_spaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return line.substr(0, n);
}

// Keeps the leading spaces and the original line ending, so the line stays in the container it
// stood in and the line count doesn't change.
std::string marked(std::string_view line, std::string_view marker) {
  std::string out(leading_spaces(line));
  out += marker;
  out += split_ending(line).second;
  return out;
}

struct Body {
  std::size_t header;
  std::size_t end;
  std::size_t depth;
};

// A rewritten line: its index among the invocation's lines and its new text.
using Changes = std::vector<std::pair<std::size_t, std::string>>;

void rewrite(std::span<const std::string_view> lines, std::size_t first_line, std::size_t depth,
             Found& found, Changes& changes);

// The body of the box whose header is lines[start], one level down; its changes are
// reported by index into `lines`.
void rewrite_box(std::span<const std::string_view> lines, std::size_t start, std::size_t end,
                 std::size_t first_line, std::size_t depth, Found& found, Changes& changes) {
  // A box without lines below its header has nothing to rewrite; at kMaxDepth the recursion stops
  // and the deeper lines stay unchanged.
  if (start >= end || depth >= kMaxDepth || end >= lines.size()) return;
  std::vector<std::string_view> inner;
  std::vector<std::string_view> prefixes;
  inner.reserve(end - start);
  prefixes.reserve(end - start);
  for (std::size_t k = start + 1; k <= end; ++k) {
    std::string_view line = lines[k];
    // Takes off one level of indentation, four spaces or one tab; a line with less keeps its text
    // and gets an empty prefix. prefixes runs parallel to inner, so the cut can be put back.
    std::size_t cut = line.starts_with("    ") ? 4 : line.starts_with('\t') ? 1 : 0;
    prefixes.push_back(line.substr(0, cut));
    inner.push_back(line.substr(cut));
  }
  Changes nested;
  rewrite(inner, first_line + start + 1, depth + 1, found, nested);
  for (auto& [k, text] : nested) {
    std::string line(prefixes[k]);
    line += text;
    changes.emplace_back(start + 1 + k, std::move(line));
  }
}

void rewrite(std::span<const std::string_view> lines, std::size_t first_line, std::size_t depth,
             Found& found, Changes& changes) {
  Pairing p = pair_lines(lines);
  std::vector<Body> bodies;

  if (!p.any_opener) {
    // Only admonition bodies can hold regions here.
    Fence fence;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string_view body = split_ending(lines[i]).first;
      if (in_fence(fence, body) || !admonitions::header(body)) continue;
      std::size_t e = block_end(lines, i);
      bodies.push_back({i, e, depth});
      i = e;
    }
  } else {
    // Set only when the opener was replaced, so a closer whose opener lies beyond the depth limit
    // keeps its text too.
    std::vector<bool> close_line(lines.size(), false);
    std::vector<std::size_t> open;  // close indexes of the regions open here
    Scan scan;
    // The comparison is strict: a region still counts as open on its own closing line and is
    // dropped at a later line.
    auto pop_before = [&](std::size_t index) {
      while (!open.empty() && open.back() < index) open.pop_back();
    };
    for (std::size_t j = 0; j < lines.size(); ++j) {
      std::string_view body = split_ending(lines[j]).first;
      Scan::Line kind = scan.step(body);
      if (kind == Scan::Line::Skip) continue;
      if (kind == Scan::Line::Admonition) {
        pop_before(j);
        std::size_t e = block_end(lines, j);
        // The depth counts the regions around the box, so it is taken now, while open is right for
        // this line, though the body is rewritten after the loop.
        bodies.push_back({j, e, open.size() + depth});
        j = e;
        continue;
      }
      bool tag_line = p.openers[j] || closer(body);
      if (!tag_line)
        scan.raw = raw_block_end(body);
      else
        scan.raw.reset();
      pop_before(j);
      if (p.openers[j]) {
        std::size_t c = p.pairs[j];
        std::size_t d = open.size() + depth;
        // A paired opener at the depth limit fails both branches and stays as written. A bad one
        // gets its start marker at whatever depth.
        if (c != kNone && d < kMaxDepth) {
          changes.emplace_back(j, marked(lines[j], kStartMarker));
          found.regions.push_back({std::string(util::text::trim(body, util::text::Space::White)),
                                   std::string(util::text::trim(split_ending(lines[c]).first,
                                                                util::text::Space::White)),
                                   d, first_line + j, first_line + c, *p.openers[j]});
          close_line[c] = true;
          open.push_back(c);
        } else if (p.bad[j]) {
          changes.emplace_back(j, marked(lines[j], kStartMarker));
          found.unclosed.push_back(
              {first_line + j, std::string(util::text::trim(body, util::text::Space::White))});
        }
      } else if (close_line[j]) {
        changes.emplace_back(j, marked(lines[j], kEndMarker));
      }
    }
  }
  // Runs after the loop, so changes and regions from inside boxes follow those of this level and
  // need not be in line order.
  for (const Body& b : bodies)
    rewrite_box(lines, b.header, b.end, first_line, b.depth, found, changes);
}

}  // namespace

std::vector<std::string> rewrite_lines(std::span<const std::string_view> lines,
                                       std::size_t first_line, std::size_t depth, Found& found) {
  Changes changes;
  rewrite(lines, first_line, depth, found, changes);
  std::vector<std::string> out(lines.begin(), lines.end());
  for (auto& [k, text] : changes) out[k] = std::move(text);
  return out;
}

// out is indexed like lines and must reach as far as end; entries without a change keep what the
// caller put there.
void rewrite_body(std::span<const std::string_view> lines, std::size_t start, std::size_t end,
                  std::size_t first_line, std::size_t depth, Found& found,
                  std::span<std::string> out) {
  Changes changes;
  rewrite_box(lines, start, end, first_line, depth, found, changes);
  for (auto& [k, text] : changes) out[k] = std::move(text);
}

std::optional<std::string> rewrite_text(std::string_view text, Found& found) {
  std::vector<std::string_view> lines = util::text::lines_with_endings(text);
  Changes changes;
  rewrite(lines, 1, 0, found, changes);
  if (found.empty()) return std::nullopt;
  std::sort(changes.begin(), changes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (next < changes.size() && changes[next].first == i)
      out += changes[next++].second;
    else
      out += lines[i];
  }
  return out;
}

}  // namespace quarnel::mdhtml
