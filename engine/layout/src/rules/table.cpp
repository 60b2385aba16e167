// The paged target's rule table, in the order realization's map holds it. Each row is
// one registration; rows whose element or routine is not built yet are marked where they
// join, so that adding one keeps the order.

#include "morvane/layout/child_rules.hpp"
#include "morvane/layout/grid_rules.hpp"
#include "morvane/layout/rules.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/layout/text_rules.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/divider.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/title.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/image.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/generated/pdf.hpp"

namespace morvane::layout::rules {

using library::Target;

// Fills the given map with the show routines of the paged target, pairing an element's descriptor
// with the function that turns such an element into other content. The routines share one
// signature: element, engine and style chain in, a RuleResult out. Their output can contain
// elements that have rows of their own, as when RAW_RULE returns joined lines and RAW_LINE_RULE
// then handles a raw line among them. Others, such as RECT_RULE, end in a block that carries a
// layout callback. Nothing is laid out here; the function only stores pairs and keeps no state
// beyond the map it is handed.
void register_rules(library::NativeRuleMap& map) {
  // Every row below passes this one constant, so the whole table binds to a single target. A row
  // needs two declarations in scope: the element type from its generated header, and the routine
  // from one of the layout rule headers. Rows are not strictly one routine to one element:
  // ARTIFACT_RULE serves both ArtifactElem and PdfMarkerTag, which works because it looks its body
  // up by field name and not through a typed element. A routine that reads typed data with
  // elem_data, such as RAW_RULE, must stay paired with the element type it names.
  const Target paged = Target::Paged;
  // strong
  map.register_rule(library::StrongElem::elem(), paged, STRONG_RULE);

  // emph
  map.register_rule(library::EmphElem::elem(), paged, EMPH_RULE);

  // list
  map.register_rule(library::ListElem::elem(), paged, LIST_RULE);

  // enum
  map.register_rule(library::EnumElem::elem(), paged, ENUM_RULE);

  // terms
  map.register_rule(library::TermsElem::elem(), paged, TERMS_RULE);

  // link-marker
  map.register_rule(library::LinkMarker::elem(), paged, LINK_MARKER_RULE);

  // link
  map.register_rule(library::LinkElem::elem(), paged, LINK_RULE);

  // direct-link
  map.register_rule(library::DirectLinkElem::elem(), paged, DIRECT_LINK_RULE);

  // divider
  map.register_rule(library::DividerElem::elem(), paged, DIVIDER_RULE);

  // title
  map.register_rule(library::TitleElem::elem(), paged, TITLE_RULE);

  // heading
  map.register_rule(library::HeadingElem::elem(), paged, HEADING_RULE);

  // figure
  map.register_rule(library::FigureElem::elem(), paged, FIGURE_RULE);

  // caption
  map.register_rule(library::FigureCaption::elem(), paged, CAPTION_RULE);

  // quote
  map.register_rule(library::QuoteElem::elem(), paged, QUOTE_RULE);

  // footnote
  map.register_rule(library::FootnoteElem::elem(), paged, FOOTNOTE_RULE);

  // footnote entry
  map.register_rule(library::FootnoteEntry::elem(), paged, FOOTNOTE_ENTRY_RULE);

  // outline
  map.register_rule(library::OutlineElem::elem(), paged, OUTLINE_RULE);

  // outline entry
  map.register_rule(library::OutlineEntry::elem(), paged, OUTLINE_ENTRY_RULE);

  // outline prefix info
  map.register_rule(library::PrefixInfo::elem(), paged, PREFIX_INFO_RULE);

  // ref
  map.register_rule(library::RefElem::elem(), paged, REF_RULE);

  // cite-group
  map.register_rule(library::CiteGroupElem::elem(), paged, CITE_GROUP_RULE);

  // bibliography
  map.register_rule(library::BibliographyElem::elem(), paged, BIBLIOGRAPHY_RULE);

  // csl-light
  map.register_rule(library::CslLightElem::elem(), paged, CSL_LIGHT_RULE);

  // csl-indent
  map.register_rule(library::CslIndentElem::elem(), paged, CSL_INDENT_RULE);

  // table
  map.register_rule(library::TableElem::elem(), paged, TABLE_RULE);

  // table cell
  map.register_rule(library::TableCell::elem(), paged, TABLE_CELL_RULE);

  // sub
  map.register_rule(library::SubElem::elem(), paged, SUB_RULE);

  // super
  map.register_rule(library::SuperElem::elem(), paged, SUPER_RULE);

  // underline
  map.register_rule(library::UnderlineElem::elem(), paged, UNDERLINE_RULE);

  // overline
  map.register_rule(library::OverlineElem::elem(), paged, OVERLINE_RULE);

  // strike
  map.register_rule(library::StrikeElem::elem(), paged, STRIKE_RULE);

  // highlight
  map.register_rule(library::HighlightElem::elem(), paged, HIGHLIGHT_RULE);

  // smallcaps
  map.register_rule(library::SmallcapsElem::elem(), paged, SMALLCAPS_RULE);

  // raw
  map.register_rule(library::RawElem::elem(), paged, RAW_RULE);

  // raw line
  map.register_rule(library::RawLine::elem(), paged, RAW_LINE_RULE);

  // align
  map.register_rule(library::AlignElem::elem(), paged, ALIGN_RULE);

  // pad
  map.register_rule(library::PadElem::elem(), paged, PAD_RULE);

  // columns
  map.register_rule(library::ColumnsElem::elem(), paged, COLUMNS_RULE);

  // stack
  map.register_rule(library::StackElem::elem(), paged, STACK_RULE);

  // grid
  map.register_rule(library::GridElem::elem(), paged, GRID_RULE);

  // grid cell
  map.register_rule(library::GridCell::elem(), paged, GRID_CELL_RULE);

  // move
  map.register_rule(library::MoveElem::elem(), paged, MOVE_RULE);

  // scale
  map.register_rule(library::ScaleElem::elem(), paged, SCALE_RULE);

  // rotate
  map.register_rule(library::RotateElem::elem(), paged, ROTATE_RULE);

  // skew
  map.register_rule(library::SkewElem::elem(), paged, SKEW_RULE);

  // repeat
  map.register_rule(library::RepeatElem::elem(), paged, REPEAT_RULE);

  // hide
  map.register_rule(library::HideElem::elem(), paged, HIDE_RULE);

  // layout
  map.register_rule(library::LayoutElem::elem(), paged, LAYOUT_RULE);

  // image
  map.register_rule(library::ImageElem::elem(), paged, IMAGE_RULE);

  // line
  map.register_rule(library::LineElem::elem(), paged, LINE_RULE);

  // rect
  map.register_rule(library::RectElem::elem(), paged, RECT_RULE);

  // square
  map.register_rule(library::SquareElem::elem(), paged, SQUARE_RULE);

  // ellipse
  map.register_rule(library::EllipseElem::elem(), paged, ELLIPSE_RULE);

  // circle
  map.register_rule(library::CircleElem::elem(), paged, CIRCLE_RULE);

  // polygon
  map.register_rule(library::PolygonElem::elem(), paged, POLYGON_RULE);

  // curve
  map.register_rule(library::CurveElem::elem(), paged, CURVE_RULE);

  // equation
  map.register_rule(library::EquationElem::elem(), paged, EQUATION_RULE);

  // attach
  map.register_rule(library::pdf::AttachElem::elem(), paged, ATTACH_RULE);

  // artifact
  map.register_rule(library::pdf::ArtifactElem::elem(), paged, ARTIFACT_RULE);

  // pdf marker tag
  map.register_rule(library::pdf::PdfMarkerTag::elem(), paged, ARTIFACT_RULE);
}

}  // namespace morvane::layout::rules
