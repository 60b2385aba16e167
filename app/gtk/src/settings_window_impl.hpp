#pragma once
// What the settings panes share: the services, the window, and the rows a test can find.

#include <adwaita.h>

#include <map>
#include <string>
#include <vector>

#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/swatch_image.hpp"

namespace quarnel::app::gtk {

struct SettingsWindow::Impl {
  explicit Impl(SettingsServices s) : services(std::move(s)), swatches(services.system) {}
  ~Impl();

  SettingsServices services;
  SwatchCache swatches;
  GtkWindow* window = nullptr;
  std::map<std::string, GtkWidget*> pages;
  std::vector<runtime::Subscription> subscriptions;
  // Rebuilds the parts of a pane that follow stored values or the theme library.
  std::vector<std::function<void()>> on_shown;
};

GtkWidget* build_general_page(SettingsWindow::Impl& impl);
GtkWidget* build_reading_page(SettingsWindow::Impl& impl);
GtkWidget* build_live_updates_page(SettingsWindow::Impl& impl);
GtkWidget* build_read_aloud_page(SettingsWindow::Impl& impl);
GtkWidget* build_export_page(SettingsWindow::Impl& impl);
// The sheet that lists installed families for a role; `choose` gets the picked name.
void show_font_chooser(GtkWindow* parent, const settings::installed_fonts::Listing& fonts,
                       settings::FontRole role, const std::string& current,
                       std::function<void(const std::string&)> choose);

}  // namespace quarnel::app::gtk
