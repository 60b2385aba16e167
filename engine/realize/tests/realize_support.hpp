// Markup evaluated and realized with the standard library, for the realization tests.

#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/eval/eval.hpp"
#include "morvane/library/arena.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/realize/describe.hpp"

namespace morvane::realize::testing {

// Turns a string of markup into a record the tests can compare: the text is evaluated, the value
// displayed as content, the content realized under the requested kind, and the pairs written out
// as a listing. Evaluation and realization share one sink, from which delayed errors and warnings
// are copied at the end. Another group of functions replays the result's tags against a stack of
// open locations. The library made here is built once, on first use, and the evaluator is
// installed before the build.
inline const library::Library& test_library() {
  static const library::Library lib = [] {
    eval::install();
    return library::LibraryBuilder().build();
  }();
  return lib;
}

enum class Kind { Document, Fragment, Paragraph };

struct Realized {
  std::string listing;               // empty when realization failed
  std::vector<std::string> errors;   // evaluation or realization errors, "message" and "hint: ..."
  std::vector<std::string> delayed;  // errors of show rules
  std::vector<std::string> warnings;
  bool block = true;  // the fragment flag after the call
  // Every end tag closes the innermost open start tag and none stays open, among the
  // pairs and inside each paragraph's body.
  bool tags_nest = true;
  library::DocumentInfo info;
};

// Appends to `out` without clearing it; a diagnostic with two hints adds three strings, the
// message first.
inline void messages(const library::Diagnostics& ds, std::vector<std::string>& out) {
  for (const auto& d : ds) {
    out.emplace_back(d.message.view());
    for (const auto& h : d.hints) out.push_back("hint: " + std::string(h.text.view()));
  }
}

// Walks `c` as a flat run: sequences and styled content are looked through.
inline bool tags_nest_in(const library::Content& c, std::vector<library::Location>& open);

// `open` is a stack of locations and `c` must be a tag. Starts A and B followed by an end of A
// fail, because B is on top.
inline bool tag_nests(const library::Content& c, std::vector<library::Location>& open) {
  const library::Tag& tag = c.elem_data<library::TagElem>().tag;
  if (tag.kind == library::Tag::Kind::Start) {
    open.push_back(tag.location_of());
    return true;
  }
  // The empty test comes first, since back() on an empty vector is undefined.
  if (open.empty() || open.back() != tag.location) return false;
  open.pop_back();
  return true;
}

// The body gets a stack of its own, so a tag opened in a paragraph has to be closed in that same
// paragraph. Other elements pass unexamined.
inline bool paragraph_tags_nest(const library::Content& c) {
  if (!c.is<library::ParElem>()) return true;
  std::vector<library::Location> open;
  return tags_nest_in(c.elem_data<library::ParElem>().body, open) && open.empty();
}

// Children share the caller's stack, so a tag may open in one nested sequence and close in
// another. Elements other than tags, sequences and styled content count as leaves.
inline bool tags_nest_in(const library::Content& c, std::vector<library::Location>& open) {
  if (c.is<library::TagElem>()) return tag_nests(c, open);
  if (c.is<library::SequenceElem>()) {
    for (const auto& child : c.elem_data<library::SequenceElem>().children)
      if (!tags_nest_in(child, open)) return false;
    return true;
  }
  if (c.is<library::StyledElem>())
    return tags_nest_in(c.elem_data<library::StyledElem>().child, open);
  return true;
}

inline bool tags_nest(const std::vector<library::RealizedPair>& pairs) {
  std::vector<library::Location> open;
  for (const auto& p : pairs) {
    const library::Content& c = *p.content;
    if (c.is<library::TagElem>() ? !tag_nests(c, open) : !paragraph_tags_nest(c)) return false;
  }
  // A start tag without its end leaves a location behind and fails here.
  return open.empty();
}

// `root` holds the styles the caller realizes under (none: the empty chain); `scope`
// gives the markup values it cannot make itself; `library` is the test library unless
// given.
inline Realized realize_markup(
    std::string_view markup, Kind kind = Kind::Document,
    const library::Styles* root_styles = nullptr, library::Scope scope = library::Scope(),
    const std::function<void(const std::vector<library::RealizedPair>&)>& inspect = {},
    const library::Library* library = nullptr) {
  const library::Library& lib = library != nullptr ? *library : test_library();
  const library::World world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::EmptyIntrospector none;
  Realized out;
  eval::StepBudget budget(200000);
  auto v = eval::eval_string(memo::Tracked<library::World>(world), lib, tracked_sink,
                             memo::Tracked<library::Introspector>(none), library::empty_context(),
                             markup, library::Span::detached(), syntax::SyntaxMode::Markup,
                             std::move(scope));
  // Markup that fails to evaluate returns here, with an empty listing and without the sink's
  // warnings.
  if (!v) {
    messages(v.error(), out.errors);
    return out;
  }
  const library::Content content = library::display(*v);
  const library::Traced traced;
  library::Engine engine(memo::Tracked<library::World>(world), &lib,
                         memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  library::SplitLocator locator;
  library::Arenas arenas;
  // The kind carries pointers into `out`, so realization writes the document info or the block
  // flag straight into the record. The paragraph kind writes neither, and `block` stays true.
  library::RealizationKind k;
  switch (kind) {
    case Kind::Document:
      k.v = library::RealizeDocument{&out.info};
      break;
    case Kind::Fragment:
      k.v = library::RealizeFragment{&out.block};
      break;
    case Kind::Paragraph:
      k.v = library::RealizeParagraph{};
      break;
  }
  const library::Styles empty;
  const library::StyleChain root(root_styles != nullptr ? *root_styles : empty);
  auto pairs = lib.routines.realize(k, engine, locator, arenas, content, root);
  if (pairs) {
    out.listing = describe(*pairs, [](library::Span) { return std::string(); });
    out.tags_nest = tags_nest(*pairs);
    // The pairs hold pointers to content, so the callback runs while the arenas are alive and must
    // not keep the pairs.
    if (inspect) inspect(*pairs);
  } else {
    messages(pairs.error(), out.errors);
  }
  // Reached on success and on failure alike, so a failed realization still reports its warnings.
  messages(sink.delayed(), out.delayed);
  messages(sink.warning_list(), out.warnings);
  return out;
}

// Moves on by one position after a hit, so overlapping hits count: "aa" occurs twice in "aaa".
inline std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace morvane::realize::testing
