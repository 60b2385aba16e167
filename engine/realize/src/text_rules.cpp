// Show rules on text: the leftmost match of the rules' expressions in a run's text, and
// the run's pieces cut around it, the rule's output taking the matched part's place.

#include "text_rules.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::realize {

using library::Diagnostics;
using library::SharedString;

namespace {

bool is_text_piece(const Content& c) {
  return is<library::TextElem>(c) || is<library::SymbolElem>(c);
}

std::string_view piece_text(const Content& c) {
  if (is<library::TextElem>(c)) return c.elem_data<library::TextElem>().text.text.view();
  return c.elem_data<library::SymbolElem>().text.text.view();
}

// A copy of a text or symbol piece holding `part` as its text.
Content with_text(const Content& c, SharedString text) {
  library::Str part{std::move(text)};
  if (is<library::TextElem>(c)) {
    // A text element is its text alone: a new block with the piece's header and place
    // is the copy, made without copying the text it replaces.
    Content out = Content::make(library::TextElem{std::move(part)});
    out.header_mut().header = c.header();
    if (c.is_prepared()) out.mark_prepared();
    out.set_span(c.span());
    return out;
  }
  if (!is<library::SymbolElem>(c))
    library::throw_internal("tried to cut a piece that is neither text nor symbol: " + c.debug());
  Content out = c;
  out.elem_mut<library::SymbolElem>().text = std::move(part);
  return out;
}

// A copy of a text or symbol piece holding only bytes [from, to) of its text.
Content cut(const Content& c, std::size_t from, std::size_t to) {
  return with_text(c, SharedString(piece_text(c).substr(from, to - from)));
}

// Whether applying the recipe asks its context nothing: only a function that is not an
// element's (directly or through `with`) is called with it. Hashing the chain for a
// context is then saved.
bool needs_context(const library::Recipe& recipe) {
  const auto* f = std::get_if<library::Func>(&recipe.transform.v);
  if (f == nullptr) return false;
  while (f->with() != nullptr) f = &f->with()->func;
  return f->element() == nullptr;
}

// The lists revoking the rules of the first recipe indices, made once for the process and
// shared, hashes included: each match's output goes under one, and a document's
// paragraphs are realized in states of their own.
constexpr std::size_t kSharedRevocations = 64;

const std::array<Styles, kSharedRevocations>& shared_revocations() {
  static const std::array<Styles, kSharedRevocations> lists = [] {
    std::array<Styles, kSharedRevocations> out;
    for (std::size_t i = 0; i < kSharedRevocations; ++i)
      out[i] = Styles(library::Style(library::RecipeIndex{i}));
    return out;
  }();
  return lists;
}

// Whether every show rule of the chain is a text rule. A piece cut from a placed text is
// then selected by none of them, as the piece was not, and needs no preparation the piece
// did not have (the cut keeps its header): it goes back to the groupings as the piece did.
bool only_text_rules(const StyleChain& styles) {
  return !styles.walk([](const library::Style& entry) {
    const library::Recipe* recipe = entry.recipe();
    if (recipe == nullptr) return false;
    if (!recipe->selector) return true;
    const auto* sel = library::dyn_cast<library::Selector>(*recipe->selector);
    return sel == nullptr || sel->kind() != library::Selector::Kind::Regex;
  });
}

// The list revoking the rule with recipe index `id`.
const Styles& revocation(State& s, std::size_t id) {
  if (id < kSharedRevocations) return shared_revocations()[id];
  return s.store_styles(Styles(library::Style(library::RecipeIndex{id})));
}

}  // namespace

const Styles* shared_revocation(std::span<const library::Style> head) {
  if (head.size() != 1) return nullptr;
  const library::RecipeIndex* r = head.front().revocation();
  if (r == nullptr || r->v >= kSharedRevocations) return nullptr;
  const Styles& list = shared_revocations()[r->v];
  return list.list.begin() == head.data() ? &list : nullptr;
}

bool has_regex_rule(const StyleChain& styles) {
  return styles.walk([](const library::Style& entry) {
    const library::Recipe* recipe = entry.recipe();
    if (recipe == nullptr || !recipe->selector) return false;
    const auto* sel = library::dyn_cast<library::Selector>(*recipe->selector);
    return sel != nullptr && sel->kind() == library::Selector::Kind::Regex;
  });
}

SourceResult<std::optional<RegexMatch>> find_regex_match_in_str(std::string_view text,
                                                                const StyleChain& styles) {
  std::optional<RegexMatch> best;
  std::optional<std::size_t> total;
  std::size_t here = 0;
  // Revoked indices: rules whose own output this text is.
  boost::container::small_vector<std::size_t, 4> revoked;
  std::optional<Diagnostics> failed;
  const auto count_total = [&] {
    if (total) return;
    std::size_t n = 0;
    styles.walk([&](const library::Style& s) {
      if (s.recipe() != nullptr) ++n;
      return false;
    });
    total = n;
  };
  styles.walk([&](const library::Style& entry) {
    if (const library::RecipeIndex* r = entry.revocation()) {
      revoked.push_back(r->v);
      return false;
    }
    const library::Recipe* recipe = entry.recipe();
    if (recipe == nullptr) return false;
    const std::size_t position = here++;
    if (!recipe->selector) return false;
    const auto* sel = library::dyn_cast<library::Selector>(*recipe->selector);
    if (sel == nullptr || sel->kind() != library::Selector::Kind::Regex) return false;
    // A rule never matches its own output: its search is skipped there.
    if (!revoked.empty()) count_total();
    if (total && std::find(revoked.begin(), revoked.end(), *total - position) != revoked.end())
      return false;
    library::RegexGroup g;
    const library::RegexFound found =
        sel->node().regex->matcher().search(text, 0, std::span<library::RegexGroup>(&g, 1));
    if (found == library::RegexFound::Limit) {
      failed = library::at_span(library::regex_limit_error(), recipe->span);
      return true;
    }
    if (found == library::RegexFound::None || g.start == g.end) return false;
    if (best && best->offset <= g.start) return false;
    count_total();
    const std::size_t index = *total - position;
    best = RegexMatch{g.start, SharedString(text.substr(g.start, g.end - g.start)), index, recipe,
                      styles};
    return false;
  });
  if (failed) return std::unexpected(std::move(*failed));
  return best;
}

SourceResult<void> visit_regex_match(State& s, std::span<const RealizedPair> pieces,
                                     const RegexMatch& m, bool placed) {
  const auto again = [&](const RealizedPair& piece) {
    return placed ? visit_placed(s, *piece.content, piece.styles)
                  : visit(s, *piece.content, piece.styles);
  };
  // A cut of a placed piece skips the show rules when they could not select it; asked
  // once for the chain of the pieces cut, which is mostly one.
  const StyleChain* asked = nullptr;
  bool skips = false;
  const auto again_cut = [&](const RealizedPair& piece, Content cut_piece) {
    const Content& stored = s.store(std::move(cut_piece));
    if (placed && (asked == nullptr || !asked->same(piece.styles))) {
      asked = &piece.styles;
      skips = only_text_rules(piece.styles);
    }
    return placed && skips ? visit_placed(s, stored, piece.styles) : visit(s, stored, piece.styles);
  };
  const std::size_t match_start = m.offset;
  const std::size_t match_end = m.offset + m.text.view().size();
  std::size_t cursor = 0;
  bool replaced = false;
  for (const RealizedPair& piece : pieces) {
    const Content& c = *piece.content;
    if (is_tag(c)) {
      if (auto r = again(piece); !r) return r;
      continue;
    }
    const bool text = is_text_piece(c);
    const std::size_t len = text ? piece_text(c).size() : 1;
    const std::size_t start = cursor;
    const std::size_t end = cursor + len;
    cursor = end;
    if (end <= match_start || start >= match_end) {
      if (auto r = again(piece); !r) return r;
      continue;
    }
    if (start < match_start) {
      if (auto r = again_cut(piece, cut(c, 0, match_start - start)); !r) return r;
    }
    if (!replaced) {
      replaced = true;
      // Within one text piece the match's text is these very bytes of the piece.
      const bool within = text && match_start >= start && match_end <= end;
      Content matched =
          within ? with_text(c, m.text) : library::TextElem::packed(library::Str{m.text});
      if (!within) matched.set_span(c.span());
      std::optional<library::Context> context;
      std::optional<memo::Tracked<library::Context>> tracked;
      if (needs_context(*m.recipe)) {
        context.emplace(std::nullopt, &m.styles);
        tracked.emplace(*context);
      }
      auto output = library::apply_recipe(
          *m.recipe, s.engine, tracked ? *tracked : library::empty_context(), std::move(matched));
      if (!output) return std::unexpected(std::move(output.error()));
      const Content& stored = s.store(std::move(*output));
      const Styles& revoke = revocation(s, m.id);
      const StyleChain chain = s.store_chain(m.styles).chain(revoke);
      if (auto r = visit(s, stored, chain); !r) return r;
    }
    if (end > match_end) {
      if (auto r = again_cut(piece, cut(c, match_end - start, len)); !r) return r;
    }
  }
  return {};
}

}  // namespace morvane::realize
