#pragma once
// Theme swatches: a small card in a theme's background with two text bars in its text
// colour and a dot in its accent, drawn with cairo and kept per distinct look; the
// automatic choice shows the light theme on the left half and the dark one on the right.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/texture.h>

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/core_themes.hpp"

namespace quarnel::app::gtk {

struct SwatchColour {
  double r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const SwatchColour&, const SwatchColour&) = default;
};

// "#abc", "abc", "#aabbcc" and "#aabbcc80"; none for other lengths or non-hex digits.
std::optional<SwatchColour> parse_swatch_colour(std::string_view text);

namespace swatch {
inline constexpr int kPixelWidth = 56;
inline constexpr int kPixelHeight = 36;
inline constexpr int kScale = 2;
// More distinct swatches than this empty the cache; redrawing is cheap.
inline constexpr std::size_t kCacheLimit = 200;
inline constexpr const char* kThemeFallbackIcon = "color-select-symbolic";
inline constexpr const char* kAutoFallbackIcon = "preferences-desktop-appearance-symbolic";
}  // namespace swatch

class SwatchCache {
 public:
  explicit SwatchCache(const settings::SystemAppearance& system) : system_(system) {}

  // The theme's swatch, or none when it cannot be drawn.
  Cairo::RefPtr<Cairo::ImageSurface> image(const core_api::ThemeSummary& theme);
  // The split swatch, or none when a theme is missing or the drawing fails.
  Cairo::RefPtr<Cairo::ImageSurface> auto_image(const std::optional<core_api::ThemeSummary>& light,
                                                const std::optional<core_api::ThemeSummary>& dark);

  // What a swatch shows; a system-accent theme's key carries the resolved accent.
  std::string key(const core_api::ThemeSummary& theme) const;
  std::size_t size() const { return cache_.size(); }

 private:
  Cairo::RefPtr<Cairo::ImageSurface> cached(const core_api::ThemeSummary& left,
                                            const core_api::ThemeSummary* right);
  std::string accent_text(const core_api::ThemeSummary& theme) const;
  SwatchColour accent(const core_api::ThemeSummary& theme) const;
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, const core_api::ThemeSummary& theme, double x,
             double y, double w, double h) const;

  const settings::SystemAppearance& system_;
  std::map<std::string, Cairo::RefPtr<Cairo::ImageSurface>> cache_;
};

// The surface as a texture a Gtk::Picture can show.
Glib::RefPtr<Gdk::Texture> swatch_texture(const Cairo::RefPtr<Cairo::ImageSurface>& surface);

}  // namespace quarnel::app::gtk
