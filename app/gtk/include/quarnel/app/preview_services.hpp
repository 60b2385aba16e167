#pragma once
// What the previews of every window share that this desktop offers so far: no themes
// (for views shown without the app's theme library, see theme_catalog.hpp), the
// desktop's appearance and reading aloud (no speech service yet).

#include "quarnel/app/accent_color.hpp"
#include "quarnel/app/preview_controller.hpp"

namespace quarnel::app::gtk {

class NoThemes final : public model::ThemeCatalog {
 public:
  std::optional<core_api::ThemeSummary> summary(const std::string&) const override {
    return std::nullopt;
  }
  bool contains(const std::string&) const override { return false; }
  std::optional<std::string> css(const std::string&) const override { return std::nullopt; }
};

// GTK 4 publishes no accent colour; light and dark come to each page from the style manager.
class GtkPreviewDesktop final : public model::PreviewDesktop {
 public:
  const settings::SystemAppearance& appearance() const override { return accent_; }

 private:
  settings::NoSystemAccent accent_;
};

class SilentReader final : public model::PreviewReader {
 public:
  void start(model::DocumentSession&, std::uint64_t, std::optional<std::uint64_t>) override {}
  void stop() override {}
  bool is_reading(const page_bridge::PreviewHandle&) const override { return false; }
};

}  // namespace quarnel::app::gtk
