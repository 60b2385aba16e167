/*
 * Supplies the non-template pieces that the convergence loop and its hosts call: the style that
 * selects the target, single-error lists, removal of repeated diagnostics and the report for an
 * unreadable main file. It also assembles the record through which library code reaches evaluation
 * and layout. Asking for a library builder installs that record as a side effect, so a host that
 * starts there needs no separate setup call.
 */
#include "morvane/compile/compile.hpp"
#include "morvane/layout/rules.hpp"

#include <mutex>
#include <unordered_set>

#include "morvane/layout/layout.hpp"
#include "morvane/library/generated/target.hpp"
#include "morvane/syntax/path.hpp"
#include "morvane/syntax/rooted_path.hpp"

namespace morvane::compile {

using library::SourceDiagnostic;
using utils::SharedString;

namespace detail {

library::Style target_style(library::Target target) {
  return library::Style(library::Element(library::TargetElem::table()), 0,
                        library::Cast<library::Target>::into(target), library::Span::detached());
}

// Keeps the layout headers out of compile.hpp, whose template reaches the pool only through this
// function.
parallel::Pool& check_pool() { return layout::page_run_pool(); }

Diagnostics one_error(std::string_view message) {
  return one_error_at(library::Span::detached(), message);
}

Diagnostics one_error_at(library::Span span, std::string_view message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

}  // namespace detail

using detail::one_error_at;

// A 128-bit hash of span and message stands for each diagnostic, so hints take no part: of two
// errors with equal span and message but hints "first" and "second", the one with "first" stays
// and the other hint is lost.
Diagnostics deduplicate(Diagnostics diags) {
  struct Key {
    std::size_t operator()(utils::Hash128 h) const noexcept {
      // Folding the halves only picks the bucket; the set still compares all 128 bits.
      return static_cast<std::size_t>(h.lo ^ h.hi);
    }
  };
  std::unordered_set<utils::Hash128, Key> seen;
  std::vector<SourceDiagnostic> kept;
  kept.reserve(diags.size());
  for (const auto& d : diags) {
    utils::StableHasher h;
    const auto span = d.span;
    h.write_u64(span.span().into_raw());
    h.write_u64(span.second());
    h.write(d.message.view().data(), d.message.view().size());
    h.write_u8(0xFF);
    if (seen.insert(h.finish128()).second) kept.push_back(d);
  }
  return Diagnostics(std::move(kept));
}

Diagnostics hint_invalid_main_file(const memo::Tracked<library::World>& world,
                                   const library::FileError& error, syntax::FileId main) {
  auto d = SourceDiagnostic::error(library::Span::detached(), SharedString(error.message()));
  if (std::holds_alternative<library::FileError::InvalidUtf8>(error.v)) {
    const auto* path = main.find();
    const auto ext = path != nullptr ? path->vpath().extension() : std::nullopt;
    if (!ext || *ext != "mrv") {
      d.hint(SharedString(
          !ext ? std::string("a file without an extension is not usually a Morvane file")
               : "a file with the `." + std::string(*ext) +
                     "` extension is not usually a Morvane file"));
      if (path != nullptr) {
        if (auto other = path->vpath().with_extension("mrv")) {
          if (auto id = syntax::RootedPath(path->package(), std::move(*other)).intern()) {
            // The sibling has to load, not just have a valid path: `/notes` gains this hint when
            // the world also serves `/notes.mrv`.
            if (library::world_source(world, *id))
              d.hint(SharedString("check if you meant to use the `.mrv` extension instead"));
          }
        }
      }
    }
  }
  return Diagnostics({std::move(d)});
}

namespace {

// The built-in rules and then the paged layout's, as layout joins the engine. The HTML
// target is never selected, so none of its rules are registered.
library::NativeRuleMap builtin_rules() {
  library::NativeRuleMap map = library::NativeRuleMap::with_builtins();
  layout::rules::register_rules(map);
  return map;
}

constexpr std::string_view kNoHtml = "the HTML target is not supported";

library::SourceResult<library::Module> no_html_module() {
  return std::unexpected(one_error_at(library::Span::detached(), kNoHtml));
}

// Points at the element that needed the rule, where the module's error has no element to point at.
library::SourceResult<library::Content> no_html_rule(const library::Content& elem, library::Engine&,
                                                     const library::StyleChain&) {
  return std::unexpected(one_error_at(elem.span(), kNoHtml));
}

}  // namespace

const library::Routines& routines() {
  // Initialising a function-local static runs once even when threads race, and the others wait for
  // it, so no caller returns before the record is installed.
  static const library::Routines r = [] {
    library::Routines out = eval::routines();
    out.rules = builtin_rules;
    out.html_module = no_html_module;
    out.html_mathml_body = no_html_rule;
    out.html_span_filled = no_html_rule;
    out.layout_frame = layout::layout_frame;
    library::set_routines(out);
    return out;
  }();
  return r;
}

library::LibraryBuilder library_builder() { return library::LibraryBuilder(routines()); }

}  // namespace morvane::compile
