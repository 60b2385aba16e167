// Planning where each review note is printed.

#include "quarnel/pdfsource/notes.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <type_traits>
#include <variant>

#include "chars.hpp"
#include "quarnel/doc/walk.hpp"
#include "quarnel/review/anchor.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::pdfsource::notes {

namespace {

void text_chars(std::string_view text, std::u32string& out) {
  out.reserve(out.size() + text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto [c, white] = detail::next_char(text, pos);
    if (!white) out += c;
  }
}

// The inlines an inline holds that the page prints: an image prints as itself, not as its
// description.
const doc::Inlines* printed_children(const doc::Inline& in) {
  if (std::holds_alternative<doc::Box<doc::inl::Image>>(in.kind)) return nullptr;
  return doc::children(in);
}

void blocks_chars(const doc::Blocks& blocks, std::u32string& out) {
  for (const doc::Block& b : blocks) block_chars(b, out);
}

// Every position of `needle` in `hay` in order (Knuth-Morris-Pratt), until `stop` answers
// true; the first position, or the one `stop` accepted.
std::optional<std::size_t> find_quote(const std::u32string& hay, const std::u32string& needle,
                                      const std::function<bool(std::size_t)>& stop) {
  const std::size_t m = needle.size();
  std::vector<std::size_t> fail(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = fail[k - 1];
    if (needle[i] == needle[k]) ++k;
    fail[i] = k;
  }
  std::optional<std::size_t> first;
  for (std::size_t i = 0, k = 0; i < hay.size(); ++i) {
    while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
    if (hay[i] == needle[k]) ++k;
    if (k == m) {
      const std::size_t p = i + 1 - m;
      if (!first) first = p;
      if (stop(p)) return p;
      k = fail[k - 1];
    }
  }
  return first;
}

std::string last_heading(const std::vector<std::string>& path) {
  return path.empty() ? std::string() : path.back();
}

}  // namespace

std::string_view action_label(review::Action action) {
  constexpr std::string_view kLabels[] = {"Fix",      "Simplify",    "Expand", "Verify",
                                          "Question", "Restructure", "Keep",   "Note"};
  const auto i = static_cast<std::size_t>(action);
  return i < std::size(kLabels) ? kLabels[i] : "Note";
}

void inline_chars(const doc::Inlines& inlines, std::u32string& out) {
  for (const doc::Inline& in : inlines) {
    if (const auto* text = std::get_if<doc::inl::Text>(&in.kind))
      text_chars(text->text, out);
    else if (const auto* code = std::get_if<doc::inl::Code>(&in.kind))
      text_chars(code->text, out);
    else if (const doc::Inlines* children = printed_children(in))
      inline_chars(*children, out);
  }
}

// Code blocks count no characters, nor an annotated block's marked code or text, nor
// footnotes, which print where they are cited; a container counts those of its grid items.
void block_chars(const doc::Block& block, std::u32string& out) {
  if (std::holds_alternative<doc::block::Footnote>(block.kind)) return;
  if (const auto* container = std::get_if<doc::block::Container>(&block.kind)) {
    for (const auto& item : doc::grid_items(container->layout, container->blocks))
      blocks_chars(item, out);
    return;
  }
  if (const auto* annotated = std::get_if<doc::block::Annotated>(&block.kind)) {
    for (const auto& item : annotated->notes.items) blocks_chars(item.blocks, out);
    return;
  }
  doc::for_each_child(
      block, [&](const doc::Inlines& inlines) { inline_chars(inlines, out); },
      [&](const doc::Block& child) { block_chars(child, out); });
}

std::u32string compact(std::string_view text) {
  std::u32string out;
  text_chars(text, out);
  return out;
}

void plain(const doc::Inlines& inlines, std::string& out) {
  for (const doc::Inline& in : inlines) {
    if (const doc::Inlines* children = printed_children(in)) {
      plain(*children, out);
      continue;
    }
    std::visit(
        [&](const auto& held) {
          const auto& k = doc::payload(held);
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, doc::inl::Text> || std::is_same_v<K, doc::inl::Code>) {
            out += k.text;
          } else if constexpr (std::is_same_v<K, doc::inl::SoftBreak> ||
                               std::is_same_v<K, doc::inl::LineBreak>) {
            out += ' ';
          }
        },
        in.kind);
  }
}

Anchored anchor_notes(const Selection& selection, std::string_view source,
                      const structure::dialect::Dialect& dialect) {
  // One anchoring text for every sidecar.
  Anchored out{review::anchor::Doc::blocks_of(source, dialect), {}, {}};
  out.reviews.reserve(selection.reviews.size());
  out.orphans.reserve(selection.reviews.size());
  for (const auto& [original, origin] : selection.reviews) {
    review::Review copy = original;
    out.orphans.push_back(review::anchor::reanchor_with(copy, out.doc));
    out.reviews.push_back(std::move(copy));
  }
  return out;
}

NotePlan plan_for(const Selection& selection, const doc::Document& document,
                  std::string_view source, const structure::dialect::Dialect& dialect,
                  const Anchored* anchored) {
  const doc::Blocks& blocks = document.blocks;
  // The characters of the blocks notes fall in, each read once, when a note first does.
  std::vector<std::optional<std::u32string>> chars(blocks.size());
  const auto chars_of = [&](std::size_t i) -> const std::u32string& {
    if (!chars[i]) block_chars(blocks[i], chars[i].emplace());
    return *chars[i];
  };
  // The section of each block: its nearest heading at the top level, this block included.
  std::vector<std::string> sections(blocks.size());
  // The block after which a note of each block is listed: the one before the next heading
  // of level 1 or 2, else the last.
  std::vector<std::size_t> list_blocks(blocks.size());
  {
    std::string section;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (const auto* h = std::get_if<doc::block::Heading>(&blocks[i].kind)) {
        section.clear();
        plain(h->inlines, section);
        section = std::string(util::text::trim(section, util::text::Space::White));
      }
      sections[i] = section;
    }
    std::size_t next = blocks.empty() ? 0 : blocks.size() - 1;
    for (std::size_t i = blocks.size(); i-- > 0;) {
      list_blocks[i] = next;
      if (const auto* h = std::get_if<doc::block::Heading>(&blocks[i].kind); h && h->level <= 2)
        next = i == 0 ? 0 : i - 1;
    }
  }

  // The furthest line any block up to each index reaches.
  std::vector<std::uint64_t> reach(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const doc::Pos& pos = blocks[i].pos;
    const std::uint64_t end = std::max(pos.start_line, pos.end_line);
    reach[i] = i == 0 ? end : std::max(reach[i - 1], end);
  }

  NotePlan plan;
  std::optional<Anchored> made;
  if (!anchored && !selection.reviews.empty())
    anchored = &made.emplace(anchor_notes(selection, source, dialect));
  // The anchoring text's headings come from a render of the whole source, and only notes
  // listed apart from the text name theirs: the render waits for one.
  std::optional<std::vector<review::anchor::Heading>> rendered;
  const auto section_of = [&](const review::Annotation& note, bool orphan) {
    // A note that was not placed again keeps the headings it was saved under.
    if (orphan || !anchored->doc.headings.empty()) return last_heading(note.heading_path);
    if (!rendered) rendered = review::anchor::Doc::headings_of(source, dialect);
    return last_heading(review::anchor::Doc::heading_path(*rendered, note.start_line));
  };
  for (std::size_t r = 0; r < selection.reviews.size(); ++r) {
    const NoteOrigin origin = selection.reviews[r].second;
    const review::Review& copy = anchored->reviews[r];
    const auto& orphan_list = anchored->orphans[r];
    const std::set<std::string> orphans(orphan_list.begin(), orphan_list.end());
    for (const review::Annotation& note : copy.notes) {
      if (selection.open_only && note.action != review::Action::Keep &&
          note.status != review::Status::Open)
        continue;
      NoteSummary summary{note.note, note.quote, {}, {}, origin, note.status, note.action};
      for (const auto& m : note.thread) summary.replies.emplace_back(m.author, m.text);
      if (note.action == review::Action::Keep) {
        summary.section = section_of(note, orphans.contains(note.id));
        plan.kept.push_back(std::move(summary));
        continue;
      }
      std::optional<std::size_t> found;
      if (!orphans.contains(note.id)) {
        // Blocks start in line order, so the first block reaching the line is the only
        // one that can hold it.
        const auto it = std::lower_bound(reach.begin(), reach.end(), note.start_line);
        const auto i = static_cast<std::size_t>(it - reach.begin());
        if (i < blocks.size() && blocks[i].pos.start_line <= note.start_line) found = i;
      }
      if (found && (std::holds_alternative<doc::block::Html>(blocks[*found].kind) ||
                    std::holds_alternative<doc::block::Footnote>(blocks[*found].kind)))
        found.reset();
      if (!found) {
        summary.section = section_of(note, orphans.contains(note.id));
        plan.unplaced.push_back(std::move(summary));
        continue;
      }
      const std::u32string& b = chars_of(*found);
      const std::u32string q = compact(note.quote);
      std::optional<std::size_t> at;
      if (!q.empty() && q.size() <= b.size()) {
        const std::u32string context = compact(note.context_before);
        const std::u32string tail =
            context.size() > 16 ? context.substr(context.size() - 16) : context;
        at = find_quote(b, q, [&](std::size_t p) {
          return !tail.empty() && p >= tail.size() &&
                 b.compare(p - tail.size(), tail.size(), tail) == 0;
        });
      }
      PlacedNote placed;
      placed.block = *found;
      if (note.kind == review::AnnotationKind::Text) {
        placed.highlight = at.has_value();
        placed.start = at.value_or(0);
        placed.end = at ? *at + q.size() : b.size();
      } else if (at && *at == 0 && util::utf8::count_chars(note.quote) > 399) {
        placed.end = b.size();
      } else {
        placed.end = at ? *at + q.size() : b.size();
      }
      placed.marker = placed.end;
      placed.block_length = b.size();
      summary.section = sections[*found];
      placed.summary = std::move(summary);
      placed.list_block = list_blocks[*found];
      plan.placed.push_back(std::move(placed));
    }
  }
  std::stable_sort(plan.placed.begin(), plan.placed.end(),
                   [](const PlacedNote& a, const PlacedNote& b) {
                     const auto key = [](const PlacedNote& n) {
                       return std::tuple(n.block, n.end, n.highlight ? n.start : kNoStart);
                     };
                     return key(a) < key(b);
                   });
  for (std::size_t i = 0; i < plan.placed.size(); ++i)
    plan.placed[i].number = static_cast<unsigned>(i + 1);
  return plan;
}

}  // namespace quarnel::pdfsource::notes
