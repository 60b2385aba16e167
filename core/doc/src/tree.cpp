// The queries every reader of the tree shares.

#include <algorithm>
#include <array>
#include <limits>

#include "quarnel/doc/tree.hpp"
#include "quarnel/extras/annotate.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::doc {

namespace {

// A line or column as a position holds it: past the widest, the widest.
std::uint32_t clamped(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// Elements whose content a browser never shows as text.
constexpr std::array<std::string_view, 8> kHiddenContent = {
    "style", "title", "script", "iframe", "noembed", "template", "noscript", "noframes"};

// Plain ASCII ranges, so the result does not depend on the locale and bytes above 127 are refused.
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Skips the leading '<' and '/' and stops at the first byte that is not a letter or digit,
// lower-casing on the way: "</STYLE>" gives "style", "<script src=x>" gives "script". A lone "<"
// gives an empty name.
std::string tag_name(std::string_view literal) {
  std::size_t i = 0;
  while (i < literal.size() && literal[i] == '<') ++i;
  while (i < literal.size() && literal[i] == '/') ++i;
  std::string name;
  for (; i < literal.size() && ascii_alnum(literal[i]); ++i)
    name.push_back(literal[i] >= 'A' && literal[i] <= 'Z' ? static_cast<char>(literal[i] + 32)
                                                          : literal[i]);
  return name;
}

// from must not be empty, or pos would never advance. Replaced text is not searched again, as the
// scan continues in the source after each hit.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  // pos moves only past a hit, so 0 means nothing was found and the text can stay untouched.
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

}  // namespace

// The result refers to the elements of inlines, which must outlive it and not be moved.
std::vector<std::reference_wrapper<const Inline>> visible(const Inlines& inlines) {
  std::vector<std::reference_wrapper<const Inline>> out;
  out.reserve(inlines.size());
  std::string hidden;  // the element whose content is hidden now; empty for none
  for (const Inline& in : inlines) {
    const auto* html = std::get_if<inl::Html>(&in.kind);
    if (!html) {
      if (hidden.empty()) out.emplace_back(in);
      continue;
    }
    std::string_view literal = html->text;
    bool closing = literal.size() >= 2 && literal.starts_with("</");
    std::string name = tag_name(literal);
    // While something is hidden, only the matching close tag counts. Opening tags are not counted,
    // so a nested element of the same name does not need a second close; without any close, the
    // rest stays hidden.
    if (!hidden.empty()) {
      if (closing && name == hidden) hidden.clear();
      continue;
    }
    bool self_closing = literal.size() >= 2 && literal.ends_with("/>");
    if (!closing && !self_closing &&
        std::find(kHiddenContent.begin(), kHiddenContent.end(), name) != kHiddenContent.end())
      hidden = std::move(name);
  }
  return out;
}

Blocks raw_as_text(const Block& block) {
  const auto* html = std::get_if<block::Html>(&block.kind);
  if (!html) return Blocks{block};
  // The text-only configuration holds the HTML to the parse budget and falls back to a tag
  // scanner past it, so a hostile block costs linear time here too.
  std::string text = html::text_only(html->text);
  // "&amp;" has to come last. Decoded first, "&amp;lt;" would turn into "&lt;" and then into "<",
  // although the source meant the four characters.
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&nbsp;", "\u00A0");
  replace_all(text, "&amp;", "&");

  Blocks out;
  std::string_view rest = text;
  std::uint64_t i = 0;
  while (true) {
    std::size_t end = rest.find('\n');
    std::string_view line = util::text::trim(rest.substr(0, end), util::text::Space::Ascii);
    if (!line.empty()) {
      const std::uint32_t at = clamped(block.pos.start_line + i);
      Pos pos{at, 1, at, clamped(line.size())};
      Inline in{inl::Text{std::string(line)}, pos};
      out.push_back(Block{block::Paragraph{Inlines{std::move(in)}}, {}, pos});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
    ++i;
  }
  return out;
}

std::vector<Blocks> grid_items(Layout layout, const Blocks& blocks) {
  std::vector<const Block*> single;
  std::vector<std::vector<const Block*>> items;
  auto one = [&](const Block& b) { items.push_back({&b}); };
  switch (layout) {
    case Layout::Plain:
      // The one item is made before the loop, so Plain gives a single, empty item even for no
      // blocks, while the other layouts give none.
      items.emplace_back();
      for (const Block& b : blocks) items.back().push_back(&b);
      break;
    case Layout::Grid:
      for (const Block& b : blocks) one(b);
      break;
    case Layout::Cards:
      for (const Block& b : blocks) {
        // Each item of a list becomes a card with all its blocks; any other block is a card of its
        // own. A list of three and a paragraph make four.
        if (const auto* list = std::get_if<block::List>(&b.kind)) {
          for (const Item& item : list->items) {
            items.emplace_back();
            for (const Block& inner : item.blocks) items.back().push_back(&inner);
          }
        } else {
          one(b);
        }
      }
      break;
  }
  std::vector<Blocks> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    Blocks shown;
    for (const Block* b : item) {
      // The pointers above only group the blocks; copying happens here. One HTML block may become
      // several paragraphs or none, so an item can end up empty.
      Blocks part = raw_as_text(*b);
      std::move(part.begin(), part.end(), std::back_inserter(shown));
    }
    out.push_back(std::move(shown));
  }
  return out;
}

Block Notes::shown() const {
  // Works on a copy, so the stored code keeps its markers. A block that is not code is returned
  // unchanged.
  Block copy = *code;
  auto* boxed = std::get_if<Box<block::Code>>(&copy.kind);
  if (!boxed) return copy;
  block::Code& code_block = **boxed;
  const std::string& text = code_block.code;
  auto markers = extras::code_markers(text, items.size());
  if (markers.empty()) return copy;
  std::string out;
  out.reserve(text.size());
  std::uint64_t at = 0;
  for (const auto& m : markers) {
    // Needs markers in rising order without overlap, since m.start - at is unsigned and would wrap
    // otherwise.
    out.append(text, at, m.start - at);
    out += '(';
    out += std::to_string(m.number);
    out += ')';
    at = m.end;
  }
  out.append(text, at);
  // text refers to this very string, so it is replaced only after the last append from it.
  code_block.code = std::move(out);
  return copy;
}

// Only asks; the caller records a citation with enter and ends it with leave. A label that is open
// is also cited, so the check for open ones must come first or a footnote citing itself would pass
// as a repeat.
NoteCitations::Cite NoteCitations::cite(std::string_view label) const {
  if (std::find(open.begin(), open.end(), label) != open.end()) return Cite::Refused;
  if (open.size() >= kMaxOpen) return Cite::Refused;
  if (cited.contains(label)) return open.empty() ? Cite::Repeat : Cite::RepeatNested;
  return Cite::First;
}

void NoteCitations::enter(std::string_view label) {
  open.emplace_back(label);
  cited.emplace(label);
}

void NoteCitations::leave() {
  // The label stays in cited, which is how a later citation is known as a repeat.
  if (!open.empty()) open.pop_back();
}

}  // namespace quarnel::doc
