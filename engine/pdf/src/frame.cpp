// Frames onto surfaces: a stack of graphics states, groups with their transforms and
// clips, glyph runs in their writer fonts, and the shapes, images and links between.
// Tag items are the start and end markers the structure tree is built from; in a tagged
// export every drawing is marked, as content of the tree or as an artifact.

#include <algorithm>
#include <cstring>
#include <deque>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "context.hpp"
#include "lru.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::pdf {

Diagnostics error_at(library::Span span, std::string_view message) {
  return Diagnostics({library::SourceDiagnostic::error(span, library::SharedString(message))});
}

Diagnostics internal(std::string_view message) {
  return library::at_span(library::internal_error(message), library::Span::detached());
}

namespace {

SourceResult<pdfw::Font> font_for(GlobalContext& gc, const library::text::FontInstance& font) {
  if (gc.last_font < gc.fonts.size() && gc.fonts[gc.last_font].first == font)
    return gc.fonts[gc.last_font].second;
  for (std::size_t i = 0; i < gc.fonts.size(); ++i) {
    if (gc.fonts[i].first == font) {
      gc.last_font = i;
      return gc.fonts[i].second;
    }
  }
  auto built = build_font(font);
  if (!built) return std::unexpected(built.error());
  gc.last_font = gc.fonts.size();
  gc.fonts.emplace_back(font, *built);
  return *built;
}

// The key a run is kept under: the item's hash covers its font, size and glyphs, and
// readable output writes the codes otherwise.
utils::Hash128 run_key(const library::TextItem& item, bool readable) {
  utils::StableHasher h;
  h.write_u128(item.hash);
  h.write_u8(readable ? 1 : 0);
  return h.finish128();
}

// Whether two process colours convert alike: the same space, components and tint.
bool same_color(const library::Color& a, const library::Color& b) {
  return a.space == b.space && std::memcmp(a.components, b.components, sizeof a.components) == 0 &&
         std::memcmp(&a.tint, &b.tint, sizeof a.tint) == 0;
}

// Advances and offsets in points, as the writer takes them.
void writer_glyphs(const library::text::TextItem& text, float size, std::vector<pdfw::Glyph>& out) {
  out.clear();
  out.reserve(text.glyphs.size());
  for (const auto& g : text.glyphs) {
    pdfw::Glyph w;
    w.id = g.id;
    w.text_start = g.range.first;
    w.text_end = g.range.second;
    w.x_advance = to_f32(g.x_advance.get() * size);
    w.x_offset = to_f32(g.x_offset.get() * size);
    w.y_advance = to_f32(g.y_advance.get() * size);
    w.y_offset = to_f32(g.y_offset.get() * size);
    out.push_back(w);
  }
}

SourceResult<void> handle_text(FrameContext& fc, const library::TextItem& item,
                               pdfw::Surface& surface, GlobalContext& gc) {
  timing::TimingScope scope("handle text");
  // The run's place among the page's runs, as its transform was made ahead.
  const std::size_t run = fc.text_runs++;
  const library::text::TextItem& text = *item.text;
  const State* state = fc.top();
  if (state == nullptr) return std::unexpected(internal("empty graphics state stack"));
  const PageTransforms* ahead = fc.ahead;
  const pdfw::Transform transform = to_writer(state->transform);
  std::string_view op;
  if (ahead != nullptr && run < ahead->transforms.size() &&
      std::memcmp(&ahead->transforms[run], &transform, sizeof transform) == 0) {
    const std::size_t start = run == 0 ? 0 : ahead->ends[run - 1];
    op = std::string_view(ahead->operators).substr(start, ahead->ends[run] - start);
  }
  // Spot colours are left out: each conversion names a colorant of its own.
  const auto* color = std::get_if<library::Color>(&text.fill.v);
  if (color != nullptr && library::is_spot(*color)) color = nullptr;
  const bool plain = !op.empty() && color != nullptr && (!gc.tags || gc.tags->in_artifact());
  const auto artifact =
      gc.tags && gc.tags->in_artifact() ? std::optional(gc.tags->artifact_type()) : std::nullopt;
  GlobalContext::Replay& replay = gc.replay;
  const bool follows = replay.surface == &surface && replay.frame == &fc &&
                       replay.item + 1 == gc.items && replay.end == surface.content_size() &&
                       replay.hash == item.hash && replay.artifact == artifact;
  if (plain && follows && replay.steady && same_color(*color, replay.color)) {
    // Written again from the run before, which stands just before: the same bytes.
    const std::size_t start = surface.content_size();
    surface.append_own_content(replay.before_at, replay.before_size);
    surface.append_content(op);
    surface.append_own_content(replay.after_at, replay.after_size);
    replay.before_at = start;
    replay.after_at = start + replay.before_size + op.size();
    replay.item = gc.items;
    replay.end = surface.content_size();
    return {};
  }
  auto font = font_for(gc, text.font);
  if (!font) return std::unexpected(font.error());
  if (fc.kept_fonts != nullptr &&
      std::none_of(fc.kept_fonts->begin(), fc.kept_fonts->end(),
                   [&](const auto& kept) { return kept.second == *font; }))
    fc.kept_fonts->emplace_back(text.font, *font);

  std::optional<pdfw::Fill> fill;
  if (color != nullptr && gc.last_text_color && same_color(*color, *gc.last_text_color)) {
    // Runs mostly repeat one colour: converted once while it lasts.
    fill = gc.last_text_fill;
  } else if (auto paint = convert_paint(gc, text.fill, true, *state, nullptr, false)) {
    fill = pdfw::Fill{std::move(paint->paint), static_cast<float>(paint->alpha) / 255.0f,
                      pdfw::FillRule::NonZero};
    if (color != nullptr) {
      gc.last_text_color = *color;
      gc.last_text_fill = *fill;
    }
  }

  const float size = pt(text.size);
  const bool again = gc.last_run && gc.last_item == item.hash;
  // The run as the page's batch found it kept, when it did: looked up ahead.
  std::shared_ptr<const KeptRun> kept;
  utils::Hash128 key{};
  if (again) {
    kept = gc.last_run;
  } else if (ahead != nullptr && run < ahead->runs.size() && ahead->runs[run] &&
             ahead->items[run] == item.hash) {
    kept = ahead->runs[run];
  } else {
    key = run_key(item, gc.options.readable_output);
    kept = kept_run(key);
  }
  std::span<const pdfw::Glyph> glyphs;
  std::shared_ptr<const pdfw::ShownGlyphs> shown;
  if (kept && kept->shown) {
    shown = kept->shown;
    // A kept run is drawn from its operators, mostly; its glyphs are made again where
    // the writer needs them still.
    if (!surface.shows_kept(*font, *shown)) {
      writer_glyphs(text, size, gc.glyph_buffer);
      glyphs = gc.glyph_buffer;
    }
  } else {
    // The writer takes the glyphs as a span: laid out in a buffer the export reuses.
    writer_glyphs(text, size, gc.glyph_buffer);
    glyphs = gc.glyph_buffer;
  }
  std::optional<std::string> locale;
  if (gc.tags && text.lang) {
    locale = std::string(text.lang->as_str());
    if (text.region) *locale += "-" + std::string(text.region->as_str());
  }
  if (gc.tags && gc.tags->wants_boxes() && fc.page_index && !gc.tags->in_artifact()) {
    const auto box = text.bbox();
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const library::Point c :
         {library::Point{box.x0, box.y0}, library::Point{box.x1, box.y0},
          library::Point{box.x0, box.y1}, library::Point{box.x1, box.y1}}) {
      const auto p = to_writer(library::transform(c, state->transform));
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
      y0 = std::min(y0, fc.page_height - p.y), y1 = std::max(y1, fc.page_height - p.y);
    }
    gc.tags->extend_box(*fc.page_index, pdfw::Rect{x0, y0, x1, y1});
  }
  const std::size_t marked = surface.content_size();
  start_marked(gc, fc, surface, std::nullopt, std::move(locale), size, &text.font.metrics());
  const std::size_t pushed = surface.content_size();
  if (!op.empty()) {
    surface.push_transform(transform, op);
  } else {
    surface.push_transform(transform);
  }
  const std::size_t placed = surface.content_size();
  surface.set_fill(std::move(fill));
  surface.set_stroke(std::nullopt);
  surface.draw_glyphs({0, 0}, glyphs, *font, text.text, size, &shown);
  surface.pop_transform();
  end_marked(gc, surface);
  // Kept to be written again only where the transform's operator is the one made ahead,
  // just as it was given: what stands around it is then all the rest.
  if (plain && surface.content_since(pushed).substr(0, placed - pushed) == op) {
    const std::size_t end = surface.content_size();
    const std::string_view wrote = surface.content_since(marked);
    const std::string_view before = wrote.substr(0, pushed - marked);
    const std::string_view after = wrote.substr(placed - marked);
    // The run before, when it follows, wrote just before this one in the same content.
    const auto piece = [&](std::size_t at, std::size_t length) {
      return surface.content_since(at).substr(0, length);
    };
    replay.steady = follows && same_color(*color, replay.color) &&
                    piece(replay.before_at, replay.before_size) == before &&
                    piece(replay.after_at, replay.after_size) == after;
    replay.surface = &surface;
    replay.frame = &fc;
    replay.item = gc.items;
    replay.end = surface.content_size();
    replay.hash = item.hash;
    replay.color = *color;
    replay.artifact = artifact;
    replay.before_at = marked;
    replay.before_size = before.size();
    replay.after_at = placed;
    replay.after_size = end - placed;
  } else {
    replay.surface = nullptr;
  }
  gc.last_item = item.hash;
  gc.last_run = kept;
  if (!kept && shown) {
    gc.last_run = std::make_shared<const KeptRun>(KeptRun{std::move(shown)});
    keep_run(key, gc.last_run);
  }
  return {};
}

}  // namespace

void prepare_runs(const PdfOptions& options, std::span<const layout::Page* const> pages) {
  // Numbers counted against PDF 1.4's limits are counted by writing them: no runs kept.
  if (options.conformance.version() == pdfw::PdfVersion::Pdf14) return;
  const bool readable = options.readable_output;
  // The writer fonts of the instances met, built once per process and held apart from the
  // export's own list, which is the drawing's; the jobs refer to them, so that making the
  // runs leaves the fonts' counts, which the drawing keeps changing, alone.
  std::deque<std::pair<const library::text::FontInstance*, std::optional<pdfw::Font>>> fonts;
  auto font_of = [&](const library::text::FontInstance& instance) -> const pdfw::Font* {
    for (const auto& [seen, built] : fonts)
      if (*seen == instance) return built ? &*built : nullptr;
    auto built = build_font(instance);
    fonts.emplace_back(&instance,
                       built ? std::optional<pdfw::Font>(std::move(*built)) : std::nullopt);
    return fonts.back().second ? &*fonts.back().second : nullptr;
  };
  struct Job {
    const library::text::TextItem* text;
    const pdfw::Font* font;
  };
  std::vector<Job> met;
  std::vector<utils::Hash128> keys;
  std::unordered_set<utils::Hash128, HashKey> seen;
  std::vector<const library::Frame*> frames;
  for (const auto* page : pages) frames.push_back(&page->frame);
  bool any = false;
  utils::Hash128 last;
  while (!frames.empty()) {
    const library::Frame* frame = frames.back();
    frames.pop_back();
    for (const auto& [pos, item] : frame->items()) {
      if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) {
        frames.push_back(&group->frame);
        continue;
      }
      const auto* text = std::get_if<library::TextItem>(&item.v);
      if (text == nullptr || !text->text) continue;
      // A row of leader dots is one item over and over: looked at once.
      if (any && text->hash == last) continue;
      any = true;
      last = text->hash;
      const utils::Hash128 key = run_key(*text, readable);
      if (!seen.insert(key).second) continue;
      // A font that fails is reported where the page draws it.
      const pdfw::Font* font = font_of(text->text->font);
      if (font == nullptr) continue;
      met.push_back({text->text.get(), font});
      keys.push_back(key);
    }
  }
  // Looked up all at once: the drawing looks runs up meanwhile.
  const std::vector<bool> found = runs_kept(keys);
  std::vector<Job> jobs;
  std::vector<std::size_t> job_keys;
  for (std::size_t i = 0; i < met.size(); ++i) {
    if (found[i]) continue;
    jobs.push_back(met[i]);
    job_keys.push_back(i);
  }
  std::vector<std::pair<utils::Hash128, std::shared_ptr<const KeptRun>>> kept(jobs.size());
  parallel::Pool::global().for_each_batched(jobs.size(), 1, [&](std::size_t i) {
    const Job& job = jobs[i];
    const float size = pt(job.text->size);
    // The glyphs are only needed to make the operators: the thread's buffer holds them.
    thread_local std::vector<pdfw::Glyph> glyphs;
    writer_glyphs(*job.text, size, glyphs);
    KeptRun run;
    run.shown = std::make_shared<const pdfw::ShownGlyphs>(
        pdfw::glyph_operators({0, 0}, glyphs, *job.font, job.text->text, size, readable));
    kept[i] = {keys[job_keys[i]], std::make_shared<const KeptRun>(std::move(run))};
  });
  // Kept here, all at once: the workers do not queue on the cache's lock, nor does the
  // drawing take turns on it with this.
  keep_runs(std::move(kept));
}

std::vector<PageTransforms> prepare_transforms(const PdfOptions& options,
                                               std::span<const layout::Page* const> pages) {
  if (options.conformance.version() == pdfw::PdfVersion::Pdf14) return {};
  const bool readable = options.readable_output;
  std::vector<PageTransforms> out(pages.size());
  parallel::Pool::global().for_each_batched(pages.size(), 1, [&](std::size_t i) {
    const layout::Page& page = *pages[i];
    PageTransforms& made = out[i];
    // The walk `handle_frame` makes, each transform composed as it composes it.
    struct Open {
      const library::Frame* frame;
      std::size_t next;
      library::Transform transform;
    };
    std::vector<Open> open{{&page.frame, 0,
                            library::Transform{}.pre_concat(
                                library::Transform::translate(page.bleed.left, page.bleed.top))}};
    while (!open.empty()) {
      Open& top = open.back();
      const auto items = top.frame->items();
      if (top.next == items.size()) {
        open.pop_back();
        continue;
      }
      const auto& [pos, item] = items[top.next++];
      const library::Transform at =
          top.transform.pre_concat(library::Transform::translate(pos.x, pos.y));
      if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) {
        open.push_back({&group->frame, 0, at.pre_concat(group->transform)});
        continue;
      }
      const auto* text = std::get_if<library::TextItem>(&item.v);
      if (text == nullptr || !text->text) continue;
      made.transforms.push_back(to_writer(at));
      pdfw::append_transform_operator(made.operators, made.transforms.back());
      made.ends.push_back(made.operators.size());
      made.items.push_back(text->hash);
      made.keys.push_back(run_key(*text, readable));
    }
  });
  // Looked up here, each page's under one hold of the cache's lock: the workers do not
  // queue on it.
  for (auto& made : out) {
    made.runs = kept_runs(made.keys);
    made.keys = {};
  }
  return out;
}

RunsAhead::~RunsAhead() {
  if (thread_.joinable()) thread_.join();
}

void RunsAhead::start(const PdfOptions& options, std::vector<const layout::Page*> pages) {
  wait();
  pages_ = std::move(pages);
  // A batch of pages all drawn from their records, as after an edit elsewhere, has no
  // runs to make: a thread started and joined for it would cost the drawing its start.
  if (pages_.empty()) {
    transforms_.clear();
    return;
  }
  try {
    thread_ = std::thread([this, &options] {
      try {
        prepare_runs(options, pages_);
        transforms_ = prepare_transforms(options, pages_);
      } catch (...) {
        error_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: made here, before the pages before them are drawn.
    prepare_runs(options, pages_);
    transforms_ = prepare_transforms(options, pages_);
  }
}

void RunsAhead::wait() {
  if (thread_.joinable()) thread_.join();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void start_marked(GlobalContext& gc, const FrameContext& fc, pdfw::Surface& surface,
                  std::optional<pdfw::Surface::ArtifactType> artifact,
                  std::optional<std::string> locale, std::optional<float> text_size,
                  const library::text::FontMetrics* metrics) {
  if (!gc.tags) return;
  if (artifact || gc.tags->in_artifact()) {
    using Type = pdfw::Surface::ArtifactType;
    Type type = gc.tags->in_artifact() ? gc.tags->artifact_type() : *artifact;
    // PDF 1.7 wants a box on every background artifact: on a page it is the page's;
    // elsewhere there is none to give, and the artifact says no type.
    if (type == Type::Background && gc.options.conformance.version() == pdfw::PdfVersion::Pdf17) {
      if (fc.page_index && !fc.states.empty()) {
        const library::Size page = fc.states.front().container_size;
        surface.start_artifact(type, pdfw::Rect{0, 0, static_cast<float>(page.x.to_pt()),
                                                static_cast<float>(page.y.to_pt())});
        return;
      }
      type = Type::Unspecified;
    }
    surface.start_artifact(type);
    return;
  }
  const auto lang = gc.tags->content_language(std::move(locale));
  if (auto id = surface.start_tagged(lang)) gc.tags->add_content(*id, text_size, metrics);
}

void end_marked(GlobalContext& gc, pdfw::Surface& surface) {
  if (gc.tags) surface.end_marked();
}

SourceResult<void> handle_frame(FrameContext& fc, const library::Frame& frame,
                                const library::Sides<Abs>& bleed,
                                const std::optional<library::Paint>& fill, pdfw::Surface& surface,
                                GlobalContext& gc) {
  timing::TimingScope scope("handle page");
  ++gc.items;
  fc.page_height = static_cast<float>((frame.height() + bleed.top + bleed.bottom).to_pt());
  fc.push();
  if (frame.hardness() == library::FrameHardness::Hard) fc.register_container(frame.size());
  if (fill) {
    library::Shape background;
    background.geometry = library::Geometry::rect(
        {frame.width() + bleed.left + bleed.right, frame.height() + bleed.top + bleed.bottom});
    background.fill = *fill;
    start_marked(gc, fc, surface, pdfw::Surface::ArtifactType::Background);
    auto r = handle_shape(fc, background, surface, gc, library::Span::detached());
    end_marked(gc, surface);
    if (!r) return r;
  }
  fc.push();
  fc.pre_concat(library::Transform::translate(bleed.left, bleed.top));

  // Groups nest as deep as layout made them (a hundred thousand levels and more): the
  // walk keeps its own stack. Each open group holds its states (the item's position,
  // the group's transform, the group frame's own) and maybe a clip path.
  struct Open {
    const library::Frame* frame;
    std::size_t next;
    std::size_t states;
    bool clipped;
    std::optional<std::size_t> logical = std::nullopt;  // the tag builder's holder
  };
  std::vector<Open> open{{&frame, 0, 0, false}};
  while (!open.empty()) {
    Open& top = open.back();
    const auto items = top.frame->items();
    if (top.next == items.size()) {
      // A group that only moved what it holds leaves no mark between two runs (each dot
      // of a row of leaders is one); a clip's end or the tag builder's does.
      if (top.clipped || top.logical) ++gc.items;
      if (top.clipped) surface.pop_clip();
      for (std::size_t i = 0; i < top.states; ++i) fc.pop();
      if (top.logical && gc.tags) gc.tags->leave_logical_child(*top.logical);
      open.pop_back();
      continue;
    }
    const auto& [pos, item] = items[top.next++];
    if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) {
      fc.push();
      fc.pre_concat(library::Transform::translate(pos.x, pos.y));
      fc.pre_concat(group->transform);
      bool clipped = false;
      if (group->clip) {
        pdfw::Path path;
        convert_path(*group->clip, path);
        if (!path.empty()) {
          const State* state = fc.top();
          if (state == nullptr) return std::unexpected(internal("empty graphics state stack"));
          path.transform(to_writer(state->transform));
          surface.push_clip(path, pdfw::FillRule::NonZero);
          clipped = true;
        }
      }
      fc.push();
      if (group->frame.hardness() == library::FrameHardness::Hard)
        fc.register_container(group->frame.size());
      std::optional<std::size_t> logical;
      if (group->parent && gc.tags) logical = gc.tags->enter_logical_child(group->parent->location);
      if (clipped || logical) ++gc.items;
      open.push_back({&group->frame, 0, 2, clipped, logical});
      continue;
    }
    // Tag markers are most items of a tagged page and draw nothing: no state of their own.
    // Inside an artifact they change what a run writes only by its kind, which a run
    // written again checks.
    if (const auto* tag = std::get_if<library::TagItem>(&item.v)) {
      if (!gc.tags) continue;
      if (tag->kind == library::TagItem::Kind::Start) {
        gc.tags->start(*tag);
      } else {
        gc.tags->end(*tag);
      }
      continue;
    }
    ++gc.items;
    fc.push();
    fc.pre_concat(library::Transform::translate(pos.x, pos.y));
    SourceResult<void> r{};
    if (const auto* text = std::get_if<library::TextItem>(&item.v)) {
      if (text->text) r = handle_text(fc, *text, surface, gc);
    } else if (const auto* shape = std::get_if<library::ShapeItem>(&item.v)) {
      // Rules, boxes and backgrounds are drawing, not content.
      start_marked(gc, fc, surface, pdfw::Surface::ArtifactType::Layout);
      r = handle_shape(fc, shape->shape, surface, gc, shape->span);
      end_marked(gc, surface);
    } else if (const auto* image = std::get_if<library::ImageItem>(&item.v)) {
      // A raster image is a resource the writer's record holds; a drawing or a PDF page
      // is not kept.
      if (!std::holds_alternative<library::image::RasterImage>(image->image.kind().v))
        fc.keepable = false;
      start_marked(gc, fc, surface);
      r = handle_image(gc, fc, image->image, surface, image->size, image->span);
      end_marked(gc, surface);
    } else if (const auto* link = std::get_if<library::LinkItem>(&item.v)) {
      r = handle_link(fc, gc, *link);
    }
    if (!r) return r;
    fc.pop();
  }
  fc.pop();
  fc.pop();
  return {};
}

}  // namespace morvane::pdf
