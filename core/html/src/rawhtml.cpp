/*
 * Keeps pieces of raw HTML from swallowing the page or overloading the parser, by turning single
 * tags or whole pieces into visible text. close_raw_text() and bound() walk a page's nodes in
 * order and carry open elements from one node to the next, reading tags through tag_names(). The
 * budget functions at the end apply limits of the same kind to one text.
 */
#include "quarnel/html/rawhtml.hpp"

#include <array>
#include <optional>

#include "budget.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"
#include "tag_scan.hpp"

namespace quarnel::html {

using detail::iequals;
using detail::lower;

std::vector<TagName> tag_names(std::string_view text) {
  std::vector<TagName> tags;
  detail::scan(text, [&](bool closing, std::string_view name, std::size_t) {
    TagName t{closing, std::string(name)};
    for (char& c : t.name) c = lower(c);
    tags.push_back(std::move(t));
  });
  return tags;
}

namespace {

std::string lower_copy(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lower(c);
  return s;
}

// The elements watched for swallowing the page. Unclosed script and style make the parser
// swallow the rest of the page; unclosed textarea and xmp, and plaintext always, turn it
// into literal markup text.
constexpr std::array<std::string_view, 11> kWatched = {"template", "noscript", "iframe",   "title",
                                                       "noembed",  "noframes", "script",   "style",
                                                       "textarea", "xmp",      "plaintext"};

bool watched(std::string_view name) {
  for (const auto w : kWatched)
    if (name == w) return true;
  return false;
}

// A cheap filter ahead of the tag scan. It matches prefixes, so "<styled" passes too; watched()
// compares whole names later.
bool mentions_watched(const std::string& lowered) {
  for (std::size_t at = lowered.find('<'); at != std::string::npos;
       at = lowered.find('<', at + 1)) {
    std::size_t from = at + 1;
    if (from < lowered.size() && lowered[from] == '/') ++from;
    for (const auto w : kWatched)
      if (std::string_view(lowered).substr(from, w.size()) == w) return true;
  }
  return false;
}

}  // namespace

// Lowering keeps each byte's place, so offsets found in the copy fit the text. Longer names that
// begin with "input" are escaped too; with no match the text stays untouched and the result is
// false.
bool neutralise_inputs(std::string& text) {
  const std::string lowered = lower_copy(text);
  std::size_t at = lowered.find("<input");
  if (at == std::string::npos) return false;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t copied = 0;
  for (; at != std::string::npos; at = lowered.find("<input", at + 1)) {
    out.append(text, copied, at - copied);
    out += "&lt;";
    copied = at + 1;
  }
  out.append(text, copied);
  text = std::move(out);
  return true;
}

// A closing tag may stand in a later node than its opening, so one stack serves all nodes, and
// what is left on it at the end was never closed.
void close_raw_text(std::span<std::string> nodes) {
  struct Entry {
    std::size_t node;
    std::string name;
  };
  std::vector<Entry> stack;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (!mentions_watched(lower_copy(nodes[n]))) continue;
    for (const auto& tag : tag_names(nodes[n])) {
      if (!watched(tag.name)) continue;
      if (!tag.closing) {
        stack.push_back({n, tag.name});
        continue;
      }
      // Nothing ends plaintext: the browser reads the rest of the page as text.
      if (tag.name == "plaintext") continue;
      for (std::size_t i = stack.size(); i-- > 0;)
        if (stack[i].name == tag.name) {
          stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    }
  }
  for (const auto& e : stack) {
    std::string& text = nodes[e.node];
    // Lowered anew for each entry, because an earlier replacement may have lengthened this text by
    // three bytes; two unclosed tags of one name are then taken last first.
    const std::string lowered = lower_copy(text);
    const std::string open = "<" + e.name;
    const std::size_t at = lowered.rfind(open);
    if (at == std::string::npos) continue;
    text.replace(at, 1, "&lt;");
  }
}

// Tag count and open elements run on across nodes; a node that would break either limit is escaped
// whole and leaves the open list as it found it.
void bound(std::span<std::string> nodes) {
  std::size_t total = 0;
  std::vector<std::string> open;
  for (std::string& text : nodes) {
    const std::size_t count = html::tag_starts(text);
    if (total + count > html::kMaxTagStarts) {
      text = util::text::escape_html(text);
      // With the total at the limit, every later node that has a tag start is escaped too, while
      // nodes without one still pass.
      total = html::kMaxTagStarts;
      continue;
    }
    total += count;
    std::vector<std::string> popped;  // entries this node's closing tags took, outermost last
    std::size_t pushed = 0;
    bool failed = false;
    for (auto& tag : tag_names(text)) {
      if (tag.closing) {
        for (std::size_t i = open.size(); i-- > 0;)
          if (open[i] == tag.name) {
            // The top `pushed` entries are this node's own and can be forgotten; deeper ones came
            // from earlier nodes and are kept for a rollback.
            while (open.size() > i) {
              if (pushed > 0)
                --pushed;
              else
                popped.push_back(std::move(open.back()));
              open.pop_back();
            }
            break;
          }
        continue;
      }
      if (html::is_void_element(tag.name)) continue;
      if (open.size() >= html::kMaxOpenElements) {
        failed = true;
        break;
      }
      open.push_back(std::move(tag.name));
      ++pushed;
    }
    if (!failed) continue;
    // Undo: with div and p open, a node that closes div leaves p, div in popped; pushing these
    // back in reverse restores div, p.
    open.resize(open.size() - pushed);
    for (std::size_t i = popped.size(); i-- > 0;) open.push_back(std::move(popped[i]));
    text = util::text::escape_html(text);
  }
}

}  // namespace quarnel::html

namespace quarnel::html {

using html::detail::iequals;
using html::detail::lower;

bool is_void_element(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kVoid = {
      "br",   "hr",    "col",   "img",   "wbr",   "area",  "base",   "link",
      "meta", "embed", "input", "param", "track", "frame", "keygen", "source"};
  for (const auto v : kVoid)
    if (name == v) return true;
  return false;
}

// Counts each "<" before a letter, inside comments too; "</b" and "<3" add nothing.
std::size_t tag_starts(std::string_view html) {
  std::size_t count = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1))
    if (at + 1 < html.size() && html::detail::is_alpha(html[at + 1])) ++count;
  return count;
}

// A closing tag drops its match with everything above it, or nothing when unmatched. scan() has no
// early stop, so once `exceeded` is set the remaining tags return at once.
bool exceeds_parse_limits(std::string_view html, std::size_t depth_limit) {
  std::vector<std::string_view> open;
  bool exceeded = false;
  std::size_t attribute_cost = 0;
  char lowered[16];
  html::detail::scan(html, [&](bool closing, std::string_view name, std::size_t attributes) {
    if (exceeded) return;
    if (attributes > kCheapAttributes) {
      // Past the cheap bound the cost is the square, so one crowded tag weighs more than several
      // smaller ones: 1000 attributes add 1,000,000.
      attribute_cost += attributes * attributes;
      if (attribute_cost > kMaxAttributeCost) exceeded = true;
    }
    if (closing) {
      for (std::size_t i = open.size(); i-- > 0;)
        if (iequals(open[i], name)) {
          open.resize(i);
          break;
        }
      return;
    }
    // No void name reaches 16 letters, so a longer name goes to the open list without being
    // lowered.
    if (name.size() < sizeof lowered) {
      for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = lower(name[i]);
      if (is_void_element(std::string_view(lowered, name.size()))) return;
    }
    open.push_back(name);
    if (open.size() > depth_limit) exceeded = true;
  });
  return exceeded;
}

bool within_parse_budget(std::string_view html) {
  return tag_starts(html) <= kMaxTagStarts && !exceeds_parse_limits(html, kMaxOpenElements);
}

}  // namespace quarnel::html
