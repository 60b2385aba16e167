#pragma once
// The paged target's built-in show rules: elements turned into blocks that carry their
// layout routine, styled bodies, or their bodies as they are. `register_rules` enters
// them into the rule map in table order (`rules/table.cpp`).

#include <optional>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/native_rule.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/text/records.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::layout::rules {

using library::Content;
using library::Engine;
using library::StyleChain;
using RuleResult = library::SourceResult<Content>;

// Fills the map with the paged rules. A second entry for the same element and target
// fails with "duplicate native show rule for ...".
void register_rules(library::NativeRuleMap& map);

// ---- Block wrappers ----

// A block with every field unset but its body: the element and the routine that lays it
// out into one region (the block then never breaks) or over several.
Content block_single(const Content& elem, library::BlockSingleCallback::Fn f);
Content block_multi(const Content& elem, library::BlockMultiCallback::Fn f);
// The same single-region block sized like the element.
Content block_single_sized(const Content& elem, library::BlockSingleCallback::Fn f,
                           library::Smart<library::Rel> width, library::Sizing height);

// ---- Shared by several rules ----

// The body shifted as a sub- or superscript: the baseline and size as em of the text size.
Content show_script(const StyleChain& styles, Content body, bool typographic,
                    library::Smart<library::Length> baseline, library::Smart<library::Length> size,
                    library::text::ScriptKind kind);

// A cell's body padded by its inset (unless automatic or zero) and aligned.
Content show_cell(Content body,
                  const library::Smart<library::Sides<std::optional<library::Rel>>>& inset,
                  const std::optional<library::Alignment>& align);

// An alignment set inside another: a horizontal-only one keeps the outer vertical part
// and the other way round; anything else wins whole.
library::Alignment fold_alignment(library::Alignment inner, library::Alignment outer);

// ---- The rules ----

RuleResult ALIGN_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult COLUMNS_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult HIDE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult LAYOUT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult RECT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult SQUARE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult ELLIPSE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult CIRCLE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult LINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult POLYGON_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult CURVE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Shows an element as nothing (file attachments), or as a copy of its body (markers,
// artifacts, raw lines).
RuleResult ATTACH_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult ARTIFACT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

// The routine of the `layout` element: calls its function with the region's width and
// full height, then lays out what it returns.
library::SourceResult<library::Fragment> layout_callback(const Content& elem, Engine& engine,
                                                         const library::Locator& locator,
                                                         const StyleChain& styles,
                                                         const library::Regions& regions);

}  // namespace morvane::layout::rules
