#pragma once
// The hand-written parts of the layout elements: constructors and set rules whose
// arguments are not their fields one to one, the shared page breaks and spacing hole,
// the page's localized word, and the functions `measure` and `layout`.

#include <string>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/align.hpp"

namespace morvane::library {

class Engine;
struct NativeFuncData;

SpecificAlignment<HAlignment, OuterVAlignment> page_number_align_default();
SourceResult<Content> page_construct(Engine& engine, Args& args);
SourceResult<Styles> page_set(Engine& engine, Args& args);
SourceResult<Content> block_construct(Engine& engine, Args& args);
SourceResult<Styles> block_set(Engine& engine, Args& args);
SourceResult<Content> scale_construct(Engine& engine, Args& args);
SourceResult<Styles> scale_set(Engine& engine, Args& args);
SourceResult<Content> pad_construct(Engine& engine, Args& args);
SourceResult<Styles> pad_set(Engine& engine, Args& args);
SourceResult<Content> v_construct(Engine& engine, Args& args);
SourceResult<Styles> v_set(Engine& engine, Args& args);
SourceResult<Content> inline_construct(Engine& engine, Args& args);
Scope place_scope();

// The weak page break in front of content with page styles of its own, and the boundary
// break after it; each one content value for the whole process.
const Content& shared_weak_pagebreak();
const Content& shared_boundary_pagebreak();
// Weak zero spacing that keeps quotation marks and footnote markers at their word.
const Content& shared_hole();

// A block of the content with every field unset: show rules make their output
// block-level with it, so the block's defaults and set rules apply.
Content packed_block(Content body);

// The word for "page" in the text language and region of the styles.
std::string page_local_name_in(const StyleChain& styles);

const NativeFuncData& measure_function();
const NativeFuncData& layout_function();

}  // namespace morvane::library
