#pragma once
// What one export shares between its steps: the writer document, the per-export font
// map, the page map, the destinations by location; and per page tree the stack of
// graphics states and the link annotations collected for the page.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "morvane/layout/introspector.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/pdf/pdf.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"
#include "tags.hpp"

namespace morvane::pdf {

using library::Abs;
using library::Diagnostics;
using library::SourceResult;

struct LocationKey {
  std::size_t operator()(const library::Location& l) const {
    return static_cast<std::size_t>(l.v.lo ^ (l.v.hi * 0x9e3779b97f4a7c15ULL));
  }
};

// Document page index to PDF page index; pages left out have no entry.
struct PageIndexMap {
  std::vector<std::optional<std::size_t>> pdf_index;
  std::size_t skipped = 0;
  std::optional<std::size_t> get(std::size_t page_index) const {
    return page_index < pdf_index.size() ? pdf_index[page_index] : std::nullopt;
  }
};

struct NamedDestination {
  std::string name;
  pdfw::XyzDestination xyz;
};

struct KeptRun;

struct GlobalContext {
  const layout::PagedDocument& document;
  const PdfOptions& options;
  pdfw::Document& writer;
  PageIndexMap pages;
  std::unordered_map<library::Location, NamedDestination, LocationKey> destinations;
  // One writer font per font instance per export; the build itself is memoised.
  std::vector<std::pair<library::text::FontInstance, pdfw::Font>> fonts;
  // Warnings the export reports beside its result (tilings left undrawn).
  Diagnostics warnings;
  bool warned_tiling = false;
  std::vector<pdfw::Glyph> glyph_buffer;
  // Set for a tagged export.
  std::optional<TagBuilder> tags;
  // Tiling cells drawn so far in this export, by tiling record, and how deep the cell
  // being drawn nests in other cells.
  std::unordered_map<const void*, pdfw::Tiling> tiling_cells{};
  int tiling_depth = 0;
  // How often drawing met something it warns about, said or not: a page that met one
  // is not kept, as drawing it from a record would not warn.
  std::size_t warning_sites = 0;
  // The run the last text item drew, by the item's hash: a row of leader dots is one
  // item over and over, looked up once.
  utils::Hash128 last_item{};
  std::shared_ptr<const KeptRun> last_run{};
  // The solid colour the last text item was filled with, and what it became.
  std::optional<library::Color> last_text_color{};
  pdfw::Fill last_text_fill{};
  // The entry of `fonts` the last run was in, looked at first: runs mostly go on in it.
  std::size_t last_font = 0;
  // Items the frame walk has met, frames' starts counted too, but not tag markers nor
  // groups that only move what they hold: two text items with consecutive counts had
  // nothing between them that could change what the second writes, but for the kind of
  // artifact they are in.
  std::size_t items = 0;
  // What the last text item wrote around its transform's operator, when it could be
  // written again as it is: a solid fill, outside tagged content (whose marks number
  // each span), the transform made ahead. `steady` when the item before it, just before
  // it on the same surface, was the same item and wrote the same: the first of a row
  // makes the font's, glyphs' and resources' first uses, the rest change nothing but
  // the transform, and a row of leader dots is written by copying.
  struct Replay {
    const pdfw::Surface* surface = nullptr;
    const void* frame = nullptr;  // the FrameContext
    std::size_t item = 0;         // its count in `items`
    std::size_t end = 0;          // the surface's content size after it
    utils::Hash128 hash{};
    library::Color color{};
    std::optional<pdfw::Surface::ArtifactType> artifact{};  // the artifact it was in
    // Where what it wrote before and after the operator stands in the surface's content,
    // which only grows while the page is drawn: found there again, not copied.
    std::size_t before_at = 0, before_size = 0, after_at = 0, after_size = 0;
    bool steady = false;
  } replay{};
};

// Drawn content between these is marked: an artifact, or content of the structure tree.
// `artifact`: what drawing that is never content is (shapes are layout, a page's fill its
// background); inside an artifact element, that element's kind decides instead.
// `locale`: the language of the text drawn, for the structure tree; `text_size`: its size
// in points and `metrics` its font's, given only for text.
struct FrameContext;
void start_marked(GlobalContext& gc, const FrameContext& fc, pdfw::Surface& surface,
                  std::optional<pdfw::Surface::ArtifactType> artifact = std::nullopt,
                  std::optional<std::string> locale = std::nullopt,
                  std::optional<float> text_size = std::nullopt,
                  const library::text::FontMetrics* metrics = nullptr);
void end_marked(GlobalContext& gc, pdfw::Surface& surface);

struct State {
  library::Transform transform;
  library::Transform container_transform;
  library::Size container_size;
};

struct LinkAnnotation {
  std::vector<pdfw::Rect> rects;
  pdfw::Link link;
  std::optional<std::size_t> tag;  // the link element of the structure tree it belongs to
};

// A link as the page placed it: where it leads, its size and its transform on the page.
struct KeptLink {
  std::variant<std::string, library::Location, library::DocumentPosition> target;
  library::Size size;
  library::Transform transform;
};

// The transforms of a page's text runs in the order the page draws them, the operators
// that push them and the runs kept for their items, made on the workers ahead of the
// page: the drawing copies an operator whose transform it finds the same, and takes a
// run found for the item it draws.
struct PageTransforms {
  std::vector<pdfw::Transform> transforms;
  std::string operators;
  std::vector<std::size_t> ends;  // where each run's operator ends in `operators`
  std::vector<utils::Hash128> items, keys;
  std::vector<std::shared_ptr<const KeptRun>> runs;  // null where none was kept
};

struct FrameContext {
  std::optional<std::size_t> page_index;
  // The page's transforms made ahead, if any, and the text runs drawn so far.
  const PageTransforms* ahead = nullptr;
  std::size_t text_runs = 0;
  float page_height = 0;  // in points, bleed included: where the page's own y axis starts
  std::vector<State> states;
  std::vector<LinkAnnotation> links;
  // While the page is recorded: its links as placed, and whether it drew anything the
  // export keeps no record of (images).
  std::vector<KeptLink>* kept_links = nullptr;
  std::vector<std::pair<library::text::FontInstance, pdfw::Font>>* kept_fonts = nullptr;
  bool keepable = true;

  FrameContext(std::optional<std::size_t> page, library::Size container)
      : page_index(page), states{State{{}, {}, container}} {}
  // Never empty while a conversion runs; an empty stack is a broken invariant that the
  // callers report as an internal error.
  const State* top() const { return states.empty() ? nullptr : &states.back(); }
  void push() { states.push_back(states.empty() ? State{} : states.back()); }
  void pop() {
    if (!states.empty()) states.pop_back();
  }
  void pre_concat(const library::Transform& t) {
    if (!states.empty()) states.back().transform = states.back().transform.pre_concat(t);
  }
  void register_container(library::Size size) {
    if (states.empty()) return;
    states.back().container_transform = states.back().transform;
    states.back().container_size = size;
  }
};

// ---- Units ----

// Not a number and infinities become 0; finite values past single precision its largest.
inline float to_f32(double v) {
  if (!std::isfinite(v)) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}
inline float pt(Abs a) { return to_f32(a.to_pt()); }
pdfw::Transform to_writer(const library::Transform& t);
pdfw::Point to_writer(library::Point p);

Diagnostics error_at(library::Span span, std::string_view message);
// A broken invariant of the export: an internal-error diagnostic, never a stop.
Diagnostics internal(std::string_view message);

// ---- Steps ----

SourceResult<void> handle_frame(FrameContext& fc, const library::Frame& frame,
                                const library::Sides<Abs>& bleed,
                                const std::optional<library::Paint>& fill, pdfw::Surface& surface,
                                GlobalContext& gc);

enum class ShapeRole : std::uint8_t { Layout, Background };
SourceResult<void> handle_shape(FrameContext& fc, const library::Shape& shape,
                                pdfw::Surface& surface, GlobalContext& gc, library::Span span);
void convert_path(const library::Curve& curve, pdfw::Path& path);

// The writer paint and its alpha byte; none when the paint cannot be placed (a
// parent-relative paint under a transform without inverse).
struct ConvertedPaint {
  pdfw::Paint paint;
  std::uint8_t alpha = 255;
};
std::optional<ConvertedPaint> convert_paint(GlobalContext& gc, const library::Paint& paint,
                                            bool on_text, const State& state,
                                            const library::Shape* shape, bool with_stroke);
std::pair<pdfw::Color, std::uint8_t> convert_solid(const library::Color& c);
std::optional<pdfw::Stroke> convert_stroke(GlobalContext& gc, const library::FixedStroke& stroke,
                                           bool on_text, const State& state,
                                           const library::Shape* shape);

SourceResult<void> handle_image(GlobalContext& gc, FrameContext& fc,
                                const library::image::Image& image, pdfw::Surface& surface,
                                library::Size size, library::Span span);

// Shows a JPEG's stored pixel grid upright in a box of `w` × `h` points.
pdfw::Transform exif_transform(std::uint32_t orientation, float w, float h);

SourceResult<void> handle_link(FrameContext& fc, GlobalContext& gc, const library::LinkItem& link);

// Page content compressed once per process: an unchanged page is looked up.
pdfw::StreamCache& kept_streams();

// The operators that place a glyph run's glyphs, kept for the process by the item's hash
// and the output's form. The writer glyphs are not kept: the writer draws a kept run
// from these alone but where fonts or limits say otherwise, and there they are made
// again from the item.
struct KeptRun {
  std::shared_ptr<const pdfw::ShownGlyphs> shown;
};
std::shared_ptr<const KeptRun> kept_run(const utils::Hash128& key);
void keep_run(const utils::Hash128& key, std::shared_ptr<const KeptRun> run);
// Whether each run is kept, and keeping many runs: each under one hold of the lock.
std::vector<bool> runs_kept(const std::vector<utils::Hash128>& keys);
std::vector<std::shared_ptr<const KeptRun>> kept_runs(std::span<const utils::Hash128> keys);
void keep_runs(std::vector<std::pair<utils::Hash128, std::shared_ptr<const KeptRun>>> runs);
// Makes the runs of these pages not kept yet, on the workers, ahead of drawing them: the
// pages then draw what they would have made. Touches nothing of an export but the kept
// runs (which guard themselves): it may run beside the drawing of other pages.
void prepare_runs(const PdfOptions& options, std::span<const layout::Page* const> pages);
// The text runs' transforms of each of these pages, on the workers; none for output
// whose numbers are counted as they are written.
std::vector<PageTransforms> prepare_transforms(const PdfOptions& options,
                                               std::span<const layout::Page* const> pages);
// The runs and transforms of a batch of pages made on a thread of its own while the
// pages before them are drawn; waited for when the batch is to be drawn, or when it goes.
class RunsAhead {
 public:
  RunsAhead() = default;
  RunsAhead(const RunsAhead&) = delete;
  RunsAhead& operator=(const RunsAhead&) = delete;
  ~RunsAhead();
  // Starts on `pages` once the batch before is done (made here if no thread is to be
  // had). `options` and the pages outlive the wait.
  void start(const PdfOptions& options, std::vector<const layout::Page*> pages);
  // Waits for the batch started last, passing on what it threw.
  void wait();
  // After `wait`: the batch's pages and their transforms, in the order started.
  const std::vector<const layout::Page*>& pages() const { return pages_; }
  std::vector<PageTransforms> take_transforms() { return std::move(transforms_); }

 private:
  std::vector<const layout::Page*> pages_;
  std::vector<PageTransforms> transforms_;
  std::exception_ptr error_;
  std::thread thread_;
};

// Pages drawn before, kept for the process by `page_key`: the writer's record and the
// page's links.
struct KeptPage {
  pdfw::PageRecord record;
  std::vector<KeptLink> links;
  // The writer fonts the record draws with, by instance: a record is drawn again only
  // while its instances still build these (the font cache is bounded too).
  std::vector<std::pair<library::text::FontInstance, pdfw::Font>> fonts;
};
utils::Hash128 page_key(const layout::Page& page, const std::optional<library::Paint>& fill,
                        const PdfOptions& options);
std::shared_ptr<const KeptPage> kept_page(const utils::Hash128& key);
void keep_page(const utils::Hash128& key, std::shared_ptr<const KeptPage> page);
void count_replayed();

// Fonts: the writer font of an instance, built once per process.
SourceResult<pdfw::Font> build_font(const library::text::FontInstance& font);
std::string display_font(const library::text::FontInstance* font);
// The painter of colour glyphs every export hands the writer.
std::shared_ptr<const pdfw::GlyphPainter> glyph_painter();
// A raster image as the writer's, converted once per process; `fast`: compressed for
// speed over size.
std::expected<pdfw::Image, std::string> convert_raster(const library::image::RasterImage& raster,
                                                       bool interpolate, bool fast = false);

// Navigation: destinations from positions, named destinations, outline and labels.
std::optional<pdfw::XyzDestination> pos_to_xyz(const PageIndexMap& pages,
                                               const library::DocumentPosition& pos);
library::DocumentPosition position_of(const GlobalContext& gc, library::Location loc);
// A heading without location breaks the introspector's guarantee: an internal error.
SourceResult<void> collect_destinations(GlobalContext& gc);
SourceResult<std::vector<pdfw::OutlineItem>> build_outline(const GlobalContext& gc);
std::optional<pdfw::PageLabel> generate_label(const library::Numbering& numbering,
                                              std::uint64_t number);

// Metadata.
std::optional<pdfw::Date> creation_date(const std::optional<library::Datetime>& document_date,
                                        bool document_date_none,
                                        const std::optional<ExportTimestamp>& creation_time);

// The MIME type of data by its first bytes, when it is an archive, audio or video file.
std::optional<std::string_view> sniff_compressed(std::string_view data);
// Every attachment of the document, modified at `date`.
SourceResult<void> embed_attachments(GlobalContext& gc, const std::optional<pdfw::Date>& date);

}  // namespace morvane::pdf
