// Page records: what drawing a page asked of its document, so that a later document
// can take the page's content as it is. The content depends on the document only
// through the names of the resources the page used (given in order of first use) and
// through the text each of its glyphs already stood for (which decides the runs
// carrying their text as ActualText); a document that agrees on both draws the page
// byte for byte as the record did, and replaying the first uses in order allocates its
// objects in the same order as drawing would. A glyph decides a run's ActualText only
// by whether it already stands for text other than the page first gives it.

#include <string>

#include "state.hpp"

namespace morvane::pdfw {

PageRecord::PageRecord() = default;
PageRecord::~PageRecord() = default;
PageRecord::PageRecord(const PageRecord&) = default;
PageRecord& PageRecord::operator=(const PageRecord&) = default;

std::size_t PageRecord::bytes() const {
  if (!impl_) return 0;
  std::size_t n = sizeof(Impl) + impl_->content.size() + impl_->uses.size() * sizeof(Impl::Use) +
                  impl_->glyphs.size() * sizeof(Impl::GlyphText);
  for (const auto& g : impl_->glyphs) n += g.first.size() + g.before.size();
  // The images it holds stay in memory while it is kept.
  for (const auto& u : impl_->uses) {
    if (!u.image) continue;
    const auto& im = detail::Access::image(*u.image);
    n += sizeof(Image::Impl) + im.png_data.size() + im.palette.size();
    for (const auto* data : {im.jpeg.get(), im.icc.get(), im.raster.color.get(),
                             im.raster.alpha.get(), im.raster.icc.get()})
      if (data != nullptr) n += data->size();
  }
  if (impl_->deflated)
    if (auto d = impl_->deflated->get()) n += d->size();
  return n;
}

void Document::Impl::note_font(std::size_t index) {
  if (!recording || recording->spoiled) return;
  auto& r = *recording;
  if (r.font_uses.size() <= index) r.font_uses.resize(index + 1, 0);
  if (r.font_uses[index] != 0) return;
  r.font_uses[index] = static_cast<std::uint32_t>(r.record->uses.size()) + 1;
  PageRecord::Impl::Use use;
  use.kind = PageRecord::Impl::Use::Kind::Font;
  use.font = fonts[index].font;
  r.record->uses.push_back(std::move(use));
  r.use_font_index.push_back(index);
  if (r.touched.size() <= index) r.touched.resize(index + 1);
  r.touched[index].assign(fonts[index].used.size(), false);
}

void Document::Impl::note_glyph(std::size_t index, std::uint16_t glyph, std::string_view text) {
  if (!recording || recording->spoiled) return;
  auto& r = *recording;
  if (index >= r.font_uses.size() || r.font_uses[index] == 0 || index >= r.touched.size() ||
      glyph >= r.touched[index].size()) {
    r.spoiled = true;
    return;
  }
  if (r.touched[index][glyph]) return;
  r.touched[index][glyph] = true;
  const auto& use = fonts[index];
  PageRecord::Impl::GlyphText g;
  g.use = r.font_uses[index] - 1;
  g.glyph = glyph;
  g.first = text;
  g.apart = use.used[glyph] && use.text[glyph] != text;
  if (g.apart) g.before = use.text[glyph];
  r.record->glyphs.push_back(std::move(g));
}

void Document::Impl::note_color_space(Color::Space space) {
  if (!recording || recording->spoiled) return;
  auto& r = *recording;
  if (space == Color::Space::Separation) return;
  bool& seen = r.color_spaces[space == Color::Space::Gray   ? 1
                              : space == Color::Space::Cmyk ? 2
                                                            : 0];
  if (seen) return;
  seen = true;
  PageRecord::Impl::Use use;
  use.kind = PageRecord::Impl::Use::Kind::ColorSpace;
  use.space = space;
  r.record->uses.push_back(std::move(use));
  r.use_font_index.push_back(0);
}

void Document::Impl::note_opacity(float fill, float stroke) {
  if (!recording || recording->spoiled) return;
  auto& r = *recording;
  for (const auto& u : r.record->uses)
    if (u.kind == PageRecord::Impl::Use::Kind::Opacity && u.fill == fill && u.stroke == stroke)
      return;
  PageRecord::Impl::Use use;
  use.kind = PageRecord::Impl::Use::Kind::Opacity;
  use.fill = fill;
  use.stroke = stroke;
  r.record->uses.push_back(std::move(use));
  r.use_font_index.push_back(0);
}

std::size_t Document::Impl::use_image(const Image& image, std::optional<Location> location) {
  const auto& im = detail::Access::image(image);
  auto it = image_index.find(im.identity);
  if (it == image_index.end()) {
    ImageUse use{image, resource_name('I'), file.alloc(), location};
    it = image_index.emplace(im.identity, images.size()).first;
    if (im.interpolate) flag({.kind = ViolationKind::Interpolation, .location = location});
    if (im.raster.alpha)
      flag({.kind = ViolationKind::Transparency, .location = location, .at_image = true});
    images.push_back(std::move(use));
  }
  return it->second;
}

void Document::Impl::note_image(std::size_t index, std::optional<Location> location) {
  if (!recording || recording->spoiled) return;
  auto& r = *recording;
  if (index >= images.size()) {
    r.spoiled = true;
    return;
  }
  const auto& identity = detail::Access::image(images[index].image).identity;
  for (const auto& u : r.record->uses)
    if (u.kind == PageRecord::Impl::Use::Kind::Image &&
        detail::Access::image(*u.image).identity == identity)
      return;
  PageRecord::Impl::Use use;
  use.kind = PageRecord::Impl::Use::Kind::Image;
  use.image = images[index].image;
  use.location = location;
  r.record->uses.push_back(std::move(use));
  r.use_font_index.push_back(index);
}

std::pair<std::string, detail::Ref> Document::Impl::opacity_state(float fill, float stroke) {
  auto it = opacity_states.find({fill, stroke});
  if (it == opacity_states.end()) {
    const auto ref = file.alloc();
    file.write(ref,
               detail::Dict{{"Type", detail::name("ExtGState")}, {"ca", fill}, {"CA", stroke}});
    const auto gname = resource_name('G');
    it = opacity_states.emplace(std::pair{fill, stroke}, gname).first;
    opacity_refs[gname] = ref;
  }
  return {it->second, opacity_refs[it->second]};
}

namespace {

bool exact(Document::Impl& d) {
  const auto& c = d.settings.conformance;
  return !c.pdfa() && !c.ua1() && !d.file.limits().check && !d.error;
}

}  // namespace

void Document::record_page() {
  auto& d = *impl_;
  d.recording.reset();
  if (!d.page || !exact(d)) return;
  const auto& s = detail::Access::surface(*d.page);
  if (s.replayed || s.content.size() != d.page_start_size || !s.captures.empty()) return;
  d.recording.emplace();
}

std::optional<PageRecord> Document::end_page_recorded() {
  auto& d = *impl_;
  std::optional<Impl::Recording> rec = std::move(d.recording);
  d.recording.reset();
  if (!d.page || !rec || rec->spoiled || !exact(d) || detail::Access::surface(*d.page).replayed) {
    end_page();
    return std::nullopt;
  }
  auto& s = detail::Access::surface(*d.page);
  detail::close_stream(s);
  auto& r = *rec->record;
  r.content = s.content;
  r.height = d.page_height;
  r.readable = d.file.readable();
  r.compress = d.file.compress();
  for (std::size_t i = 0; i < r.uses.size(); ++i) {
    auto& u = r.uses[i];
    if (u.kind == PageRecord::Impl::Use::Kind::Font) {
      u.name = d.fonts[rec->use_font_index[i]].res_name;
    } else if (u.kind == PageRecord::Impl::Use::Kind::Opacity) {
      const auto it = d.opacity_states.find({u.fill, u.stroke});
      if (it == d.opacity_states.end()) {
        end_page();
        return std::nullopt;
      }
      u.name = it->second;
    } else if (u.kind == PageRecord::Impl::Use::Kind::Image) {
      u.name = d.images[rec->use_font_index[i]].res_name;
    }
  }
  r.deflated = std::make_shared<detail::KeptDeflate>();
  s.kept = r.deflated;
  s.kept_size = s.content.size();
  end_page();
  PageRecord out;
  out.impl_ = std::move(rec->record);
  return out;
}

bool Document::replay_page(const PageRecord& record) {
  using Use = PageRecord::Impl::Use;
  auto& d = *impl_;
  if (!d.page || !record.impl_ || d.recording || !exact(d)) return false;
  const auto& r = *record.impl_;
  auto& s = detail::Access::surface(*d.page);
  if (s.replayed || s.content.size() != d.page_start_size || !s.captures.empty() ||
      !s.levels.empty())
    return false;
  if (r.height != d.page_height || r.readable != d.file.readable() ||
      r.compress != d.file.compress())
    return false;

  // Everything is checked before anything changes: the names the uses would get...
  std::size_t next = d.next_resource;
  std::vector<const Impl::FontUse*> fonts(r.uses.size(), nullptr);
  for (std::size_t i = 0; i < r.uses.size(); ++i) {
    const Use& u = r.uses[i];
    const std::string* existing = nullptr;
    char prefix = 'F';
    if (u.kind == Use::Kind::Font) {
      if (!u.font || !detail::Access::has_font(*u.font)) return false;
      const auto it = d.font_index.find(&detail::Access::font(*u.font));
      if (it != d.font_index.end()) {
        fonts[i] = &d.fonts[it->second];
        existing = &fonts[i]->res_name;
      }
    } else if (u.kind == Use::Kind::Opacity) {
      prefix = 'G';
      const auto it = d.opacity_states.find({u.fill, u.stroke});
      if (it != d.opacity_states.end()) existing = &it->second;
    } else if (u.kind == Use::Kind::Image) {
      if (!u.image) return false;
      prefix = 'I';
      const auto it = d.image_index.find(detail::Access::image(*u.image).identity);
      if (it != d.image_index.end()) existing = &d.images[it->second].res_name;
    } else {
      continue;
    }
    if (existing != nullptr) {
      if (*existing != u.name) return false;
    } else if (u.name != prefix + std::to_string(next++)) {
      return false;
    }
  }
  // ...and what the glyphs stood for.
  for (const auto& g : r.glyphs) {
    if (g.use >= r.uses.size()) return false;
    const Impl::FontUse* use = fonts[g.use];
    if (use != nullptr && g.glyph >= use->used.size()) return false;
    const bool apart = use != nullptr && use->used[g.glyph] && use->text[g.glyph] != g.first;
    if (apart != g.apart || (apart && use->text[g.glyph] != g.before)) return false;
  }

  // Then the first uses in their order, as drawing makes them.
  Resources resources;
  std::vector<std::size_t> index(r.uses.size(), 0);
  for (std::size_t i = 0; i < r.uses.size(); ++i) {
    const Use& u = r.uses[i];
    switch (u.kind) {
      case Use::Kind::Font: {
        index[i] = d.use_font(*u.font);
        const auto& use = d.fonts[index[i]];
        resources.font[use.res_name] = use.type0;
        break;
      }
      case Use::Kind::ColorSpace: {
        auto [cs_name, cs_ref] = d.color_space_of(Color{u.space, {}, nullptr});
        resources.color_space[cs_name] = cs_ref;
        break;
      }
      case Use::Kind::Opacity: {
        auto [gname, ref] = d.opacity_state(u.fill, u.stroke);
        resources.ext_gstate[gname] = ref;
        break;
      }
      case Use::Kind::Image: {
        const auto& use = d.images[d.use_image(*u.image, u.location)];
        resources.xobject[use.res_name] = use.ref;
        break;
      }
    }
  }
  for (const auto& g : r.glyphs) {
    auto& use = d.fonts[index[g.use]];
    if (use.used[g.glyph]) continue;
    use.used[g.glyph] = true;
    use.text[g.glyph] = g.first;
  }
  // The page's stream is the record's content and whatever is drawn after it.
  s.content.clear();
  s.replayed = record.impl_;
  s.resources = std::move(resources);
  s.listed_font = SIZE_MAX;
  s.kept = r.deflated;
  s.kept_size = 0;
  return true;
}

}  // namespace morvane::pdfw
