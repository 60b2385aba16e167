/*
 * Draws the small cards that preview a theme's colours and keeps them for reuse. image and
 * auto_image both go through cached, which looks up a key made from the colours, paints on a miss
 * and stores the result. The pair form paints the light theme over the whole card and then the
 * dark one over the right half. swatch_texture turns a finished surface into something GTK can
 * show. Failures come back as empty pointers and are not stored, so the next request tries again.
 */
#include "quarnel/app/swatch_image.hpp"

#include <cairomm/context.h>
#include <gdkmm/memorytexture.h>

#include <cmath>
#include <numbers>

namespace quarnel::app::gtk {

namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

void set_colour(const Cairo::RefPtr<Cairo::Context>& cr, const SwatchColour& c) {
  cr->set_source_rgba(c.r, c.g, c.b, c.a);
}

constexpr SwatchColour kFallbackAccent{0.04, 0.4, 0.85, 1};

}  // namespace

std::optional<SwatchColour> parse_swatch_colour(std::string_view text) {
  // The leading # is optional. Lengths other than 3, 6 or 8 after it are refused, and so is a
  // character that is not a hex digit.
  if (text.starts_with('#')) text.remove_prefix(1);
  std::string digits;
  if (text.size() == 3) {
    // Each short digit is doubled: "f80" becomes "ff8800".
    for (char c : text) digits.append(2, c);
  } else if (text.size() == 6 || text.size() == 8) {
    digits = text;
  } else {
    return std::nullopt;
  }
  // Eight digits at four bits each just fill 32 bits, so the multiplication below cannot overflow.
  std::uint32_t value = 0;
  for (char c : digits) {
    auto d = hex_digit(c);
    if (!d) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(*d);
  }
  // Six digits carry no alpha, so an opaque one is added: 336699 becomes 336699FF, and the shifts
  // below then fit both lengths.
  if (digits.size() == 6) value = value * 256 + 255;
  return SwatchColour{((value >> 24) & 0xFF) / 255.0, ((value >> 16) & 0xFF) / 255.0,
                      ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// A theme that follows the system gets the system accent resolved against a dark or light
// background. Any kind other than "dark" counts as light.
std::string SwatchCache::accent_text(const core_api::ThemeSummary& theme) const {
  if (!theme.system_accent) return theme.accent;
  const bool dark = theme.kind == "dark";
  return settings::accent_color::resolve(
      system_, dark ? settings::ColorScheme::dark : settings::ColorScheme::light,
      dark ? settings::accent_color::kDarkBackground : settings::accent_color::kLightBackground);
}

// Tries the resolved system accent first if the theme follows it, then the theme's own accent,
// then the fixed fallback, so there is a colour to draw even when neither text parses.
SwatchColour SwatchCache::accent(const core_api::ThemeSummary& theme) const {
  if (theme.system_accent)
    if (auto c = parse_swatch_colour(accent_text(theme))) return *c;
  return parse_swatch_colour(theme.accent).value_or(kFallbackAccent);
}

// The resolved accent is part of the key, so a change of system accent leads to a new card instead
// of the old one.
std::string SwatchCache::key(const core_api::ThemeSummary& theme) const {
  return theme.id + "|" + theme.background + "|" + theme.text + "|" + accent_text(theme);
}

// Coordinates have their origin at the lower left with y growing upward.
void SwatchCache::paint(const Cairo::RefPtr<Cairo::Context>& cr,
                        const core_api::ThemeSummary& theme, double x, double y, double w,
                        double h) const {
  set_colour(cr, parse_swatch_colour(theme.background).value_or(SwatchColour{1, 1, 1, 1}));
  cr->rectangle(x, y, w, h);
  cr->fill();
  set_colour(cr, parse_swatch_colour(theme.text).value_or(SwatchColour{0, 0, 0, 1}));
  // A whole card 27 wide gives a bar of 13. A half card of 13.5 would give -0.5, so the floor of 4
  // applies.
  const double bar = std::max(4.0, w - 14);
  cr->rectangle(x + 4, y + h - 7, bar, 2);
  cr->rectangle(x + 4, y + h - 12, bar * 0.6, 2);
  cr->fill();
  set_colour(cr, accent(theme));
  const double d = 4.5;
  cr->arc(x + w - 8 + d / 2, y + 3 + d / 2, d / 2, 0, 2 * std::numbers::pi);
  cr->fill();
}

Cairo::RefPtr<Cairo::ImageSurface> SwatchCache::cached(const core_api::ThemeSummary& left,
                                                       const core_api::ThemeSummary* right) {
  // The pair's key joins both themes' keys, so a theme's single card and its paired card are
  // stored apart.
  const std::string k = right ? key(left) + "+" + key(*right) : key(left);
  if (auto it = cache_.find(k); it != cache_.end()) return it->second;

  auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, swatch::kPixelWidth,
                                             swatch::kPixelHeight);
  if (!surface || cairo_surface_status(surface->cobj()) != CAIRO_STATUS_SUCCESS) return {};
  auto cr = Cairo::Context::create(surface);
  // Flip to y-up at scale 2: the card measures 28 x 18 units.
  cr->translate(0, swatch::kPixelHeight);
  cr->scale(swatch::kScale, -swatch::kScale);
  const double cx = 0.5, cy = 0.5, cw = 27, ch = 17, radius = 4;
  cr->begin_new_sub_path();
  cr->arc(cx + cw - radius, cy + radius, radius, -std::numbers::pi / 2, 0);
  cr->arc(cx + cw - radius, cy + ch - radius, radius, 0, std::numbers::pi / 2);
  cr->arc(cx + radius, cy + ch - radius, radius, std::numbers::pi / 2, std::numbers::pi);
  cr->arc(cx + radius, cy + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
  cr->close_path();
  // clip() uses up the current path, so a copy is kept for the outline. That is stroked after
  // restore(), when the clip no longer cuts off the outer half of the line.
  auto outline = cr->copy_path();
  cr->save();
  cr->set_fill_rule(Cairo::Context::FillRule::WINDING);
  cr->clip();
  paint(cr, left, cx, cy, cw, ch);
  // The right half starts at x = 14. An opaque background there hides the left theme's accent dot
  // and the end of its upper bar.
  if (right) paint(cr, *right, cx + cw / 2, cy, cw / 2, ch);
  cr->restore();
  cr->append_path(*outline);
  cr->set_source_rgba(0.5, 0.5, 0.5, 0.5);
  cr->set_line_width(1);
  cr->stroke();
  // Completes pending drawing before swatch_texture reads the pixels directly.
  surface->flush();
  // A cairo context keeps its first error, so one check here covers the drawing steps above.
  if (cairo_status(cr->cobj()) != CAIRO_STATUS_SUCCESS) return {};

  // Checked before the insert, so the cache can hold kCacheLimit + 1 cards before it is emptied.
  // Surfaces are reference counted, and callers keep the ones they hold.
  if (cache_.size() > swatch::kCacheLimit) cache_.clear();
  cache_.emplace(k, surface);
  return surface;
}

Cairo::RefPtr<Cairo::ImageSurface> SwatchCache::image(const core_api::ThemeSummary& theme) {
  return cached(theme, nullptr);
}

Cairo::RefPtr<Cairo::ImageSurface> SwatchCache::auto_image(
    const std::optional<core_api::ThemeSummary>& light,
    const std::optional<core_api::ThemeSummary>& dark) {
  if (!light || !dark) return {};
  return cached(*light, &*dark);
}

Glib::RefPtr<Gdk::Texture> swatch_texture(const Cairo::RefPtr<Cairo::ImageSurface>& surface) {
  if (!surface) return {};
  const auto stride = static_cast<gsize>(surface->get_stride());
  const auto height = static_cast<gsize>(surface->get_height());
  // The bytes are copied, so the texture doesn't depend on the surface afterwards. Length and
  // texture both use the stride, because a row may be padded beyond its pixels.
  auto bytes = Glib::Bytes::create(surface->get_data(), stride * height);
  // cairo's ARGB32 is premultiplied in native byte order: BGRA in memory on little endian.
  const auto format = G_BYTE_ORDER == G_LITTLE_ENDIAN
                          ? Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED
                          : Gdk::MemoryTexture::Format::A8R8G8B8_PREMULTIPLIED;
  return Gdk::MemoryTexture::create(surface->get_width(), surface->get_height(), format, bytes,
                                    stride);
}

}  // namespace quarnel::app::gtk
