#pragma once
// The pdf module: artifacts, the marker tags the layout wraps around the parts of lists,
// outlines, footnotes and bibliographies, attached files, and the functions that set the
// kinds of table cells and a table's summary for tagged exports.

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/pdf/pdf_fields.hpp"

namespace morvane::library::pdf {

// The marker tag's element function refuses every call; its set rule takes nothing.
SourceResult<Content> marker_tag_construct(Engine& engine, Args& args);
SourceResult<Styles> marker_tag_set(Engine& engine, Args& args);

// A marker tag of `kind` around `body`, with the body's span.
Content marker_tag(PdfMarkerTagKind kind, Content body);
Content outline_body(Content body);
Content bibliography(bool labelled, Content body);
Content bib_entry(Content body);
Content list_item_label(Content body);
Content list_item_body(Content body);
Content terms_item_label(Content body);
Content terms_item_body(Content body);
Content label(Content body);

// `body` as an artifact of `kind`.
Content artifact(Content body, ArtifactKind kind);

SourceResult<Content> attach_construct(Engine& engine, Args& args);
SourceResult<Styles> attach_set(Engine& engine, Args& args);

const NativeFuncData& table_summary_function();
const NativeFuncData& header_cell_function();
const NativeFuncData& data_cell_function();

}  // namespace morvane::library::pdf
