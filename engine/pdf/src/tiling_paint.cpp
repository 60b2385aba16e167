// Tilings as the writer's patterns: the cell is the tiling's frame drawn on a surface
// of its own, once per export and tiling, repeated every size plus spacing.

#include <cmath>

#include "context.hpp"
#include "gradient_paint.hpp"
#include "morvane/library/visualize/tiling.hpp"

namespace morvane::pdf {

namespace {

// Cells inside cells: deeper nesting than this is left out rather than recursed into.
constexpr int kMaxTilingDepth = 32;

void warn_once(GlobalContext& gc, std::string_view message) {
  ++gc.warning_sites;
  if (gc.warned_tiling) return;
  gc.warned_tiling = true;
  gc.warnings.push_back(library::SourceDiagnostic::warning(library::Span::detached(),
                                                           library::SharedString(message)));
}

// A background artifact covering the tile. A tile of negative or unbounded size has no
// box; PDF 1.7 wants one on every background artifact, so there the cell is an artifact
// of no stated type.
void start_cell_artifact(GlobalContext& gc, pdfw::Surface& cell, library::Size size) {
  using Type = pdfw::Surface::ArtifactType;
  const float w = pt(size.x), h = pt(size.y);
  if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
    cell.start_artifact(Type::Background, pdfw::Rect{0, 0, w, h});
  } else if (gc.options.conformance.version() == pdfw::PdfVersion::Pdf17) {
    cell.start_artifact(Type::Unspecified);
  } else {
    cell.start_artifact(Type::Background);
  }
}

}  // namespace

std::optional<ConvertedPaint> convert_tiling(GlobalContext& gc, const library::Tiling& t,
                                             bool on_text, const State& state,
                                             const library::Shape* shape, bool with_stroke) {
  if (!t.p) return std::nullopt;
  const library::TilingRepr& r = *t.p;
  const auto placed = place_paint(r.relative, on_text, state, shape, with_stroke);
  if (!placed) return std::nullopt;
  auto found = gc.tiling_cells.find(t.p.get());
  if (found == gc.tiling_cells.end()) {
    if (gc.tiling_depth >= kMaxTilingDepth) {
      warn_once(gc, "tilings nested this deep are not drawn");
      return std::nullopt;
    }
    const float w = pt(r.size.x + r.spacing.x), h = pt(r.size.y + r.spacing.y);
    pdfw::Surface cell = gc.writer.start_tiling(w, h);
    FrameContext fc(std::nullopt, r.frame.size());
    // A cell is drawn wherever the paint is used, so in a tagged export it is an
    // artifact; a cell inside a cell is within that artifact already.
    const bool mark = gc.tags && gc.tiling_depth == 0;
    if (mark) {
      gc.tags->enter_artifact();
      start_cell_artifact(gc, cell, r.size);
    }
    ++gc.tiling_depth;
    auto drawn = handle_frame(fc, r.frame, library::Sides<Abs>{}, std::nullopt, cell, gc);
    --gc.tiling_depth;
    if (mark) {
      cell.end_marked();
      gc.tags->leave_artifact();
    }
    if (!drawn) {
      // The cell's surface is dropped; the paint draws nothing, and says why.
      warn_once(gc, drawn.error().empty() ? "a tiling's cell could not be drawn"
                                          : drawn.error()[0].message.view());
      return std::nullopt;
    }
    found = gc.tiling_cells.emplace(t.p.get(), gc.writer.end_tiling(std::move(cell))).first;
  }
  const library::Transform place =
      placed->base.pre_concat(library::Transform::translate(r.offset.x, r.offset.y));
  return ConvertedPaint{pdfw::Paint::of(pdfw::Pattern{found->second, to_writer(place)}), 255};
}

}  // namespace morvane::pdf
