// Bibliographies and citations: the title and the rendered entries (a grid when the
// style labels entries, else one block per entry), a citation group's rendered content,
// and the two formattings the style processor has no element of its own for.

#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/elements.hpp"
#include "morvane/library/model/bibliography/works.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::rules {

namespace {

library::Sizing em_sizing(double em) {
  return library::Sizing::rel(library::Rel{library::Ratio{0}, library::Length{0, em}});
}

}  // namespace

RuleResult BIBLIOGRAPHY_RULE(const Content& elem, Engine& engine, const StyleChain& styles) {
  const library::Span span = elem.span();
  const auto loc = elem.location();
  if (!loc) {
    return std::unexpected(library::Diagnostics(
        {library::SourceDiagnostic::error(span, "bibliography could not be located")}));
  }
  // A bibliography ends the paragraph and the run of citations before it even when it
  // shows nothing (no title, no entry yet): citations on both sides stay two groups.
  std::vector<Content> seq{Content::make(library::ParbreakElem{})};
  if (auto title = library::bibliography_realize_title(elem, styles)) {
    seq.push_back(std::move(*title));
  }
  auto works = library::Works::generate(engine, span);
  if (!works) return std::unexpected(std::move(works.error()));
  auto references = (*works)->bibliography(*loc, span);
  if (!references && !(*works)->bibliographies.contains(*loc)) {
    // Not in the works of this attempt (the first one knows no bibliography yet): the
    // error waits for the last attempt, and the title shows meanwhile.
    engine.delay(std::unexpected(std::move(references.error())));
    return library::sequence(std::move(seq));
  }
  if (!references) return std::unexpected(std::move(references.error()));
  const auto& entries = (*references)->entries;

  bool labelled = false;
  for (const auto& e : entries) labelled = labelled || e.prefix.has_value();
  if (labelled) {
    const library::Length gap = library::ParElem{}.get_spacing(styles);
    library::GridElem grid;
    grid.columns =
        library::TrackSizings{{library::Sizing::automatic(), library::Sizing::automatic()}};
    grid.column_gutter = library::TrackSizings{{em_sizing(0.65)}};
    grid.row_gutter =
        library::TrackSizings{{library::Sizing::rel(library::Rel{library::Ratio{0}, gap})}};
    for (const auto& e : entries) {
      library::GridCell label;
      label.body = library::pdf::list_item_label(
          Content(e.prefix.value_or(Content::empty())).located(e.location));
      library::GridCell body;
      body.body = library::pdf::bib_entry(e.reference);
      for (library::GridCell* cell : {&label, &body}) {
        library::GridChild child;
        child.elem = Content::make(std::move(*cell)).spanned(span);
        grid.children.push_back(std::move(child));
      }
    }
    seq.push_back(library::pdf::bibliography(true, Content::make(std::move(grid)).spanned(span)));
  } else {
    std::vector<Content> blocks;
    blocks.reserve(entries.size());
    const bool hanging = (*references)->hanging_indent;
    for (const auto& e : entries) {
      Content entry = library::pdf::bib_entry(Content(e.reference).located(e.location));
      if (hanging) {
        library::HElem back;
        back.amount =
            library::Spacing::rel(library::Rel{library::Ratio{0}, library::Length{0, -1.5}});
        library::BlockElem block;
        block.body = std::optional<library::BlockBody>(library::BlockBody{
            library::sequence({Content::make(std::move(back)), std::move(entry)})});
        library::Sides<std::optional<library::Rel>> inset;
        const library::Rel by{library::Ratio{0}, library::Length{0, 1.5}};
        if (library::text::text_dir(styles).is_positive())
          inset.left = by;
        else
          inset.right = by;
        block.inset = inset;
        blocks.push_back(Content::make(std::move(block)));
      } else {
        Content block = library::packed_block(std::move(entry));
        if (block.span().is_detached()) block.set_span(span);
        blocks.push_back(std::move(block));
      }
    }
    seq.push_back(library::pdf::bibliography(false, library::sequence(std::move(blocks))));
  }
  return library::sequence(std::move(seq));
}

RuleResult CITE_GROUP_RULE(const Content& elem, Engine& engine, const StyleChain&) {
  return library::cite_group_realize(elem, engine);
}

RuleResult CSL_LIGHT_RULE(const Content& elem, Engine&, const StyleChain&) {
  return library::TextElem::set_weight_delta(elem.elem_data<library::CslLightElem>().body,
                                             library::text::WeightDelta{-100});
}

RuleResult CSL_INDENT_RULE(const Content& elem, Engine&, const StyleChain&) {
  library::PadElem pad;
  pad.body = elem.elem_data<library::CslIndentElem>().body;
  return Content::make(std::move(pad)).spanned(elem.span());
}

}  // namespace morvane::layout::rules
