// The Reading pane: appearance, reading themes, text and fonts, suggested fonts, tables
// and keyboard navigation.

#include <algorithm>
#include <memory>

#include "quarnel/app/alerts.hpp"
#include "quarnel/app/appearance.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/keyboard_navigation.hpp"
#include "quarnel/app/reading_style.hpp"
#include "quarnel/app/reading_theme.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace {

namespace rows = settings_rows;
namespace key = settings::defaults::key;

// Keeps the order of the array, as titles does, so calling both on the same array gives values and
// labels that match by index, which rows::choice needs.
template <class E, std::size_t N>
std::vector<std::string> raw_values(const std::array<E, N>& all) {
  std::vector<std::string> out;
  for (auto v : all) out.emplace_back(settings::raw_value(v));
  return out;
}

// title is looked up through the enum's own namespace, so each enum passed here needs a title
// function beside it.
template <class E, std::size_t N>
std::vector<std::string> titles(const std::array<E, N>& all) {
  std::vector<std::string> out;
  for (auto v : all) out.emplace_back(title(v));
  return out;
}

// One theme picker: the ids behind its rows, rebuilt when the library changes.
struct ThemePicker {
  GtkWidget* row = nullptr;
  // The defaults key this picker stores to; fallback is used when nothing is stored there.
  std::string key;
  std::string fallback;
  // Has one entry for each row of the combo, in the same order; the pick callback and the textures
  // both rely on that.
  std::vector<std::string> ids;
  // The row's item factory keeps a pointer to this member, so the picker must stay at the same
  // address for as long as the row can draw items.
  std::function<GdkPaintable*(guint)> icon;
  // Textures of the rows shown; the pictures hold their own references too.
  std::vector<Glib::RefPtr<Gdk::Texture>> textures;
};

// Reads a theme id and treats an empty stored one like a missing one, so callers get the fallback
// in both cases.
std::string stored(const settings::DefaultsStore& d, const std::string& k,
                   const std::string& fallback) {
  auto v = d.string(k);
  return v && !v->empty() ? *v : fallback;
}

// Keeps the four theme pickers in step with the store and the theme library. Picks go to the
// store, and refresh then reads everything back and rebuilds all rows. Its callbacks hold this and
// pointers to its members, so it must not be copied or moved once build has run.
class ThemeSection {
 public:
  explicit ThemeSection(SettingsWindow::Impl& impl) : impl_(impl) {}

  // Sets the keys and fallbacks of all pickers first, then makes the rows and the footer, and
  // fills them last. The order matters: filling the main picker reads the keys of the light and
  // dark ones for its Auto row.
  GtkWidget* build() {
    group_ = rows::group("Theme");
    const std::pair<ThemePicker*, std::pair<std::string_view, std::string_view>> keys[] = {
        {&theme_, {key::reading_theme, "auto"}},
        {&light_, {key::reading_theme_light, settings::reading_theme::kDefaultLight}},
        {&dark_, {key::reading_theme_dark, settings::reading_theme::kDefaultDark}},
        {&present_, {key::present_theme, settings::reading_theme::kSamePresentTheme}},
    };
    for (const auto& [picker, k] : keys) {
      picker->key = k.first;
      picker->fallback = k.second;
    }
    for (auto [picker, title] :
         {std::pair{&theme_, "Theme"}, std::pair{&light_, "Light appearance"},
          std::pair{&dark_, "Dark appearance"}, std::pair{&present_, "While presenting"}}) {
      picker->row = rows::combo(title, {}, 0, [this, picker](guint i) {
        // Guards against a position with no id behind it.
        if (i >= picker->ids.size()) return;
        impl_.services.defaults.set_string(picker->key, picker->ids[i]);
        // The main picker decides whether the light and dark rows are visible, so it needs a full
        // refresh. That waits for the idle loop because refresh replaces the model of the very
        // combo that is still reporting its change.
        if (picker == &theme_) rows::later(alive_, [this] { refresh(); });
      });
      // Gives null when there is no texture for a position, and the row then shows only its text.
      picker->icon = [this, picker](guint position) -> GdkPaintable* {
        return position < picker->textures.size() && picker->textures[position]
                   ? GDK_PAINTABLE(picker->textures[position]->gobj())
                   : nullptr;
      };
      // Passes the address of the picker's own function, not a copy of it.
      rows::set_item_icons(picker->row, &picker->icon);
      rows::add(group_, picker->row);
    }
    footer_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    rows::add(group_, footer_);
    auto* lib = &impl_.services.themes;
    // Library changes rebuild the pickers and the warnings. The connection is kept in
    // impl_.subscriptions.
    impl_.subscriptions.push_back(lib->did_change.connect([this] { refresh(); }));
    // Showing the pane only asks the library to refresh; the pickers follow through did_change
    // above.
    impl_.on_shown.push_back([lib] { lib->refresh(); });
    refresh();
    return group_;
  }

  // The menu of built-in themes is filled once, here; unlike the pickers, it isn't rebuilt by
  // refresh.
  GtkWidget* build_files_group() {
    GtkWidget* g = rows::group(nullptr, nullptr);
    auto& s = impl_.services;
    // The folder is ensured before it is opened, so the file manager has something to show on
    // first use. Without an open_folder service the button only does the first part.
    rows::add(g, rows::button_row("Themes Folder", "Open Themes Folder", [&s] {
                (void)s.themes.ensure_folder();
                if (s.open_folder) s.open_folder(s.themes.folder());
              }));
    GtkWidget* duplicate = rows::action_row("Duplicate Theme…");
    gtk_widget_set_tooltip_text(duplicate,
                                "Writes a copy of a built-in theme to the Themes folder to edit");
    GtkWidget* menu = gtk_menu_button_new();
    gtk_menu_button_set_label(GTK_MENU_BUTTON(menu), "Duplicate Theme…");
    gtk_widget_set_valign(menu, GTK_ALIGN_CENTER);
    GtkWidget* popover = gtk_popover_new();
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    for (const auto& t : s.themes.builtins()) {
      GtkWidget* item = gtk_button_new_with_label(s.themes.display_name(t.id).c_str());
      gtk_widget_add_css_class(item, "flat");
      // The id is copied into the callback because t refers to the loop's element. The popover
      // closes first, so it isn't in the way of what the duplication shows.
      rows::on_clicked(item, [this, popover, id = t.id] {
        gtk_popover_popdown(GTK_POPOVER(popover));
        duplicate_theme(id);
      });
      gtk_box_append(GTK_BOX(list), item);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), list);
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(menu), popover);
    adw_action_row_add_suffix(ADW_ACTION_ROW(duplicate), menu);
    rows::add(g, duplicate);
    rows::add(
        g,
        rows::caption(
            "Theme files (*.qnstheme.toml) in the Themes folder appear in the lists by name, and "
            "saving one updates open windows. Duplicate Theme… writes a copy of a built-in "
            "theme to start from."));
    return g;
  }

  // Starts the copy and handles the result in a callback: success reveals the new file, failure
  // shows an alert on the settings window.
  void duplicate_theme(const std::string& id) {
    auto& s = impl_.services;
    auto alive = alive_;
    s.themes.duplicate(id, [this, alive](settings::DuplicateResult r) {
      // The result may arrive after the pane is gone. The flag is captured by shared pointer, so
      // it can still be read then, and it has to be tested before any member is used.
      if (!*alive) return;
      if (r) {
        if (impl_.services.reveal) impl_.services.reveal(*r);
        return;
      }
      alerts::inform("The theme could not be duplicated.", "", impl_.window);
    });
  }

  // Callbacks still waiting hold the same flag and see that they must not touch this object.
  ~ThemeSection() { *alive_ = false; }

 private:
  // Rebuilds one picker from the store and the library. The flags choose the special first row and
  // which theme groups follow. exception is the stored id that stands for a special row rather
  // than a theme, so it is not reported as missing. Labels and ids are always added in pairs, and
  // the textures are then made from the ids.
  void fill(ThemePicker& p, bool with_auto, bool with_same, bool groups_light, bool groups_dark,
            const std::string& exception) {
    auto& lib = impl_.services.themes;
    const auto current = stored(impl_.services.defaults, p.key, p.fallback);
    std::vector<std::string> labels;
    p.ids.clear();
    if (with_auto) {
      auto light = stored(impl_.services.defaults, light_.key, light_.fallback);
      auto dark = stored(impl_.services.defaults, dark_.key, dark_.fallback);
      // A stored theme that the library no longer has is replaced by the built-in default for the
      // Auto row's text and swatch only; the store is left alone.
      if (!lib.contains(light)) light = settings::reading_theme::kDefaultLight;
      if (!lib.contains(dark)) dark = settings::reading_theme::kDefaultDark;
      auto_light_ = light;
      auto_dark_ = dark;
      labels.push_back("Auto (" + lib.display_name(light) + " and " + lib.display_name(dark) + ")");
      p.ids.emplace_back("auto");
    }
    if (with_same) {
      labels.emplace_back("Same as reading");
      p.ids.emplace_back(settings::reading_theme::kSamePresentTheme);
    }
    // A stored theme whose file is gone keeps a row of its own, marked as missing. Without it the
    // picker would fall back to row 0 and show a choice the reader never made.
    if (current != exception && !lib.contains(current)) {
      labels.push_back(lib.display_name(current) + " (missing)");
      p.ids.push_back(current);
    }
    // Headers are used only in the pickers that list both groups, so a row there reads "Light: "
    // and the theme's name. The light and dark pickers hold one group each and show the name
    // alone.
    auto add = [&](const std::vector<core_api::ThemeSummary>& list, const char* header) {
      for (const auto& t : list) {
        labels.push_back(header ? std::string(header) + ": " + lib.display_name(t.id)
                                : lib.display_name(t.id));
        p.ids.push_back(t.id);
      }
    };
    if (groups_light) add(lib.light_themes(), (with_auto || with_same) ? "Light" : nullptr);
    if (groups_dark) add(lib.dark_themes(), (with_auto || with_same) ? "Dark" : nullptr);
    // The textures are rebuilt before the model is replaced below, because new rows ask for their
    // icons by position as soon as they are bound.
    p.textures.clear();
    for (const auto& id : p.ids) {
      Cairo::RefPtr<Cairo::ImageSurface> image;
      // "auto" is not a theme in the library, so its swatch is drawn from the two themes resolved
      // above.
      if (id == "auto") {
        image = impl_.swatches.auto_image(lib.summary(auto_light_), lib.summary(auto_dark_));
      } else if (auto summary = lib.summary(id)) {
        image = impl_.swatches.image(*summary);
      }
      // An entry is added for each id, even one without a summary, so that textures and ids keep
      // the same positions.
      p.textures.push_back(swatch_texture(image));
    }
    // If the ids are auto, A, B and C, and C is stored, the distance is 3 and row 3 is selected.
    // An id that isn't found selects row 0.
    auto it = std::find(p.ids.begin(), p.ids.end(), current);
    rows::replace_items(p.row, labels,
                        it == p.ids.end() ? 0 : static_cast<guint>(it - p.ids.begin()));
  }

  // Brings the whole section up to date from the store and the library. The light and dark pickers
  // are refilled even while hidden, so they are current when Auto brings them back.
  void refresh() {
    fill(theme_, true, false, true, true, "auto");
    fill(light_, false, false, true, false, "");
    fill(dark_, false, false, false, true, "");
    fill(present_, false, true, true, true,
         std::string(settings::reading_theme::kSamePresentTheme));
    // The separate light and dark choices matter only while the main theme is Auto, so their rows
    // are hidden otherwise.
    const bool automatic = stored(impl_.services.defaults, theme_.key, theme_.fallback) == "auto";
    gtk_widget_set_visible(light_.row, automatic);
    gtk_widget_set_visible(dark_.row, automatic);
    // Takes the first child until none is left, which avoids stepping through a list while it is
    // being changed. The caption and warnings are then added afresh, so they don't pile up.
    while (GtkWidget* child = gtk_widget_get_first_child(footer_))
      gtk_box_remove(GTK_BOX(footer_), child);
    gtk_box_append(
        GTK_BOX(footer_),
        rows::caption(
            "Auto uses the light theme in the light appearance and the dark theme in the dark "
            "one. Themes change the preview only; exports keep their own themes."));
    for (const auto& line : impl_.services.themes.warning_lines()) {
      // The visible line begins with a warning sign; the accessible label says it in words
      // instead. The -1 ends GTK's variable argument list.
      GtkWidget* label = rows::caption("\u26A0 " + line);
      gtk_accessible_update_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                     ("Theme warning: " + line).c_str(), -1);
      gtk_box_append(GTK_BOX(footer_), label);
    }
  }

  SettingsWindow::Impl& impl_;
  GtkWidget* group_ = nullptr;
  GtkWidget* footer_ = nullptr;
  ThemePicker theme_, light_, dark_, present_;
  // The themes that Auto stands for after missing ones have been replaced. fill sets them when it
  // makes the Auto row and reads them again for its swatch.
  std::string auto_light_, auto_dark_;
  // Shared with pending callbacks, which can outlive this object; the destructor sets it to false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The text and code font pickers with their installed-font choosers and notes.
class FontPickers {
 public:
  explicit FontPickers(SettingsWindow::Impl& impl) : impl_(impl) {}
  // Stops refills that are still queued in the idle loop from running on a destroyed object.
  ~FontPickers() { *alive_ = false; }

  // Both pickers have to exist before the first refresh, since it fills both rows and both notes.
  void build(GtkWidget* group) {
    body_ = make(group, settings::FontRole::body);
    code_ = make(group, settings::FontRole::code);
    impl_.on_shown.push_back([this] { refresh(); });
    refresh();
  }

  // The widgets of one font role and, in values, the raw setting behind each row of its combo, in
  // row order.
  struct Picker {
    settings::FontRole role = settings::FontRole::body;
    GtkWidget* row = nullptr;
    GtkWidget* note = nullptr;
    std::vector<std::string> values;
  };

  // Reads the installed families once and uses the result for both pickers. The stored family
  // names are passed along with the font service. This has to come before the fills, whose notes
  // are worked out from installed_.
  void refresh() {
    auto& d = impl_.services.defaults;
    installed_ = settings::installed_fonts::family_names(
        impl_.services.fonts, {d.string(key::body_font_family).value_or(""),
                               d.string(key::code_font_family).value_or("")});
    fill(body_);
    fill(code_);
  }

 private:
  // Makes the widgets for one role and returns them by value. The callbacks therefore go to body_
  // or code_ when they run, and never to the local p, which is gone by then.
  Picker make(GtkWidget* group, settings::FontRole role) {
    Picker p;
    p.role = role;
    const bool body = role == settings::FontRole::body;
    p.row = rows::combo(body ? "Text font" : "Code font", {}, 0, [this, body](guint i) {
      const Picker& picker = body ? body_ : code_;
      if (i >= picker.values.size()) return;
      impl_.services.defaults.set_string(body ? key::body_font : key::code_font, picker.values[i]);
      // Refilled from the idle loop because the combo is still reporting the pick, and refilling
      // replaces its model. One fill is enough here, as a pick doesn't change which fonts are
      // installed.
      rows::later(alive_, [this, body] { fill(body ? body_ : code_); });
    });
    rows::add(group, p.row);
    GtkWidget* choose = rows::button_row("", "Choose Installed Font…", [this, role] {
      auto& d = impl_.services.defaults;
      const bool b = role == settings::FontRole::body;
      show_font_chooser(impl_.window, impl_.services.fonts, role,
                        d.string(b ? key::body_font_family : key::code_font_family).value_or(""),
                        [this, b](const std::string& family) {
                          auto& defaults = impl_.services.defaults;
                          // The family first: the font key alone would name no family.
                          defaults.set_string(b ? key::body_font_family : key::code_font_family,
                                              family);
                          defaults.set_string(b ? key::body_font : key::code_font, "installed");
                          // A full refresh, not just a fill, because installed_ has to be read
                          // again with the newly stored family.
                          refresh();
                        });
    });
    // Both buttons show the same text, so the accessible label tells a screen reader which font
    // each one sets.
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(choose), GTK_ACCESSIBLE_PROPERTY_LABEL,
        body ? "Choose installed text font" : "Choose installed code font", -1);
    rows::add(group, choose);
    p.note = rows::caption("");
    rows::add(group, p.note);
    return p;
  }

  // Rebuilds the rows of one picker from the fonts marked as listed, then selects the stored
  // choice and updates the note beneath. Labels and values are added together so that their
  // positions agree.
  void fill(Picker& p) {
    auto& d = impl_.services.defaults;
    const bool body = p.role == settings::FontRole::body;
    std::vector<std::string> labels;
    p.values.clear();
    if (body) {
      for (auto f : settings::kBodyFonts)
        if (settings::listed(f)) {
          p.values.emplace_back(settings::raw_value(f));
          labels.emplace_back(title(f));
        }
    } else {
      for (auto f : settings::kCodeFonts)
        if (settings::listed(f)) {
          p.values.emplace_back(settings::raw_value(f));
          labels.emplace_back(title(f));
        }
    }
    auto current = settings::defaults::choice(d, body ? key::body_font : key::code_font);
    // A stored choice that is not offered comes out as the system's font, so the picker
    // shows that.
    if (body ? current == settings::raw_value(settings::BodyFont::rounded)
             : current == settings::raw_value(settings::CodeFont::menlo))
      current = "system";
    const auto family = d.string(body ? key::body_font_family : key::code_font_family).value_or("");
    // The installed font gets a row when it is in use, and also when a family is only remembered.
    // After switching from an installed family back to the system font, the family's name stays in
    // the list and can be picked again.
    if (current == "installed" || !family.empty()) {
      p.values.emplace_back("installed");
      labels.push_back(family.empty() ? "Installed font" : family);
    }
    // A choice with no row selects row 0 on screen; replace_items doesn't write that back to the
    // store.
    auto it = std::find(p.values.begin(), p.values.end(), current);
    rows::replace_items(p.row, labels,
                        it == p.values.end() ? 0 : static_cast<guint>(it - p.values.begin()));
    const auto note = settings::reading_style::font_note(p.role, d, installed_);
    gtk_label_set_text(GTK_LABEL(p.note), note ? ("\u26A0 " + *note).c_str() : "");
    // Hidden when there is nothing to say, so that an empty label takes no space.
    gtk_widget_set_visible(p.note, note.has_value());
  }

  SettingsWindow::Impl& impl_;
  Picker body_, code_;
  std::set<std::string> installed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows a row for each suggested font, with a suffix that depends on its state: a label when it is
// in use, a button to use it when it is installed, or a button that opens its website.
GtkWidget* suggested_fonts_group(SettingsWindow::Impl& impl) {
  GtkWidget* g = rows::group("Suggested Fonts");
  auto& s = impl.services;
  // Remembers the rows added by the last fill. It is shared because the fill callback lives on in
  // impl.on_shown after this function returns.
  auto rows_box = std::make_shared<std::vector<GtkWidget*>>();
  auto fill = [&impl, g, rows_box] {
    auto& sv = impl.services;
    // Only rows recorded by the last fill are removed. The list is cleared straight after, since
    // the group may have held the last reference to those widgets.
    for (GtkWidget* r : *rows_box) adw_preferences_group_remove(ADW_PREFERENCES_GROUP(g), r);
    rows_box->clear();
    const auto installed = settings::installed_fonts::family_names(sv.fonts, {});
    for (const auto& suggestion : settings::installed_fonts::suggested()) {
      // The result is empty when the font isn't installed; otherwise it is the family name that
      // gets stored, which need not be the suggestion's own name.
      const auto family = suggestion.installed_family(installed);
      const std::string detail = suggestion.detail + (family ? "" : " Not installed.");
      GtkWidget* row = rows::action_row(suggestion.name.c_str(), detail.c_str());
      // A matching family alone isn't enough: the font setting must also be "installed", because
      // the family stays stored after the reader goes back to another font.
      const bool in_use = family &&
                          settings::defaults::choice(
                              sv.defaults, settings::defaults::key::body_font) == "installed" &&
                          sv.defaults.string(settings::defaults::key::body_font_family) == *family;
      GtkWidget* suffix = nullptr;
      if (in_use) {
        suffix = gtk_label_new("In use");
        gtk_widget_add_css_class(suffix, "dim-label");
      } else if (family) {
        suffix = gtk_button_new_with_label("Use for Text");
        gtk_accessible_update_property(GTK_ACCESSIBLE(suffix), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       ("Use " + suggestion.name + " for text").c_str(), -1);
        // The family is stored before the setting that refers to it. Running the on_shown
        // callbacks then updates the text font picker along with this group, as both register
        // there.
        rows::on_clicked(suffix, [&impl, f = *family] {
          impl.services.defaults.set_string(settings::defaults::key::body_font_family, f);
          impl.services.defaults.set_string(settings::defaults::key::body_font, "installed");
          for (auto& shown : impl.on_shown) shown();
        });
      } else {
        suffix = gtk_button_new_with_label("Get…");
        gtk_accessible_update_property(GTK_ACCESSIBLE(suffix), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       ("Get " + suggestion.name).c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       "Opens the font's website in your browser.", -1);
        rows::on_clicked(suffix, [&impl, url = suggestion.url] {
          if (impl.services.open_url) impl.services.open_url(url);
        });
      }
      gtk_widget_set_valign(suffix, GTK_ALIGN_CENTER);
      adw_action_row_add_suffix(ADW_ACTION_ROW(row), suffix);
      rows::add(g, row);
      rows_box->push_back(row);
    }
  };
  (void)s;
  // Filled each time the pane is shown, so a font installed in the meantime changes its row, and
  // once below for the first display.
  impl.on_shown.push_back(fill);
  fill();
  adw_preferences_group_set_description(
      ADW_PREFERENCES_GROUP(g),
      "Not included with Quarnel Studio: install one, then choose it here. Installed fonts show in the preview, "
      "Present mode and Export as Image; PDF, Word and EPUB use Quarnel's bundled fonts.");
  return g;
}

// Builds the keyboard rows and one update function that brings the others in line with the
// navigation setting.
GtkWidget* keyboard_group(SettingsWindow::Impl& impl) {
  GtkWidget* g = rows::group("Keyboard");
  auto& d = impl.services.defaults;
  // Made before the navigation row, though shown after it, because update captures this widget by
  // value and the navigation row needs update.
  GtkWidget* timeout = rows::choice(d, key::key_sequence_timeout, "Wait for the next key",
                                    raw_values(settings::kKeySequenceTimeouts),
                                    titles(settings::kKeySequenceTimeouts));
  GtkWidget* keys = adw_expander_row_new();
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(keys), "Keys");
  GtkWidget* summary_label = rows::caption("");
  auto help_rows = std::make_shared<std::vector<GtkWidget*>>();
  // Reads the saved setting and redraws what depends on it. With navigation off, the timeout and
  // the key list are hidden; the summary is set in either case.
  auto update = [&impl, timeout, keys, summary_label, help_rows] {
    const auto setting = settings::saved_keyboard_navigation(impl.services.defaults);
    const bool on = setting != settings::KeyboardNavigationSetting::off;
    gtk_widget_set_visible(timeout, on);
    gtk_widget_set_visible(keys, on);
    // The old help rows are removed one by one through the recorded pointers, so rows from the
    // previous setting don't remain beside the new ones.
    for (GtkWidget* r : *help_rows) adw_expander_row_remove(ADW_EXPANDER_ROW(keys), r);
    help_rows->clear();
    for (const auto& group : settings::key_help(setting, impl.services.core))
      for (const auto& row : group.rows) {
        GtkWidget* r = rows::action_row(row.keys.c_str(), row.description.c_str());
        // Replaces the plain description set by action_row with one that also names the group,
        // since all groups share one flat list here.
        adw_action_row_set_subtitle(ADW_ACTION_ROW(r),
                                    (group.title + " · " + row.description).c_str());
        adw_expander_row_add_row(ADW_EXPANDER_ROW(keys), r);
        help_rows->push_back(r);
      }
    gtk_label_set_text(GTK_LABEL(summary_label), summary(setting, impl.services.core).c_str());
  };
  // choice stores the new value before it calls this function, so update already reads the new
  // setting.
  GtkWidget* navigation = rows::choice(d, key::keyboard_navigation, "Keyboard navigation",
                                       raw_values(settings::kKeyboardNavigationSettings),
                                       titles(settings::kKeyboardNavigationSettings),
                                       [update](const std::string&) { update(); });
  rows::add(g, navigation);
  rows::add(g, timeout);
  rows::add(g, keys);
  rows::add(g, summary_label);
  update();
  return g;
}

}  // namespace

// Puts the groups on the page in the order they are read. The two helper objects that own state,
// for themes and for fonts, are tied to the page's lifetime below.
GtkWidget* build_reading_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Reading");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "font-select-symbolic");
  auto& d = impl.services.defaults;
  auto add_group = [page](GtkWidget* g) {
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(g));
  };

  GtkWidget* appearance = rows::group(nullptr);
  // The appearance is applied right after it is stored, so the change shows without reopening the
  // window.
  rows::add(
      appearance,
      rows::choice(d, key::appearance, "Appearance", raw_values(settings::kAppearanceSettings),
                   titles(settings::kAppearanceSettings),
                   [&d](const std::string&) { settings_window::apply_appearance(d); }));
  rows::add(
      appearance,
      rows::caption("Auto follows the system, including when it switches at sunset. Links use your "
                    "accent color from the system settings, adjusted to stay readable. Exports are "
                    "not affected."));
  add_group(appearance);

  auto themes = std::make_shared<ThemeSection>(impl);
  add_group(themes->build());
  add_group(themes->build_files_group());
  // The page keeps a shared pointer to the section, which would otherwise be destroyed when this
  // function returns, while the rows still call into it. It is released when the page is
  // finalized, and the destructor then turns off callbacks still waiting.
  g_object_set_data_full(G_OBJECT(page), "quarnel-theme-section",
                         new std::shared_ptr<ThemeSection>(themes),
                         [](gpointer p) { delete static_cast<std::shared_ptr<ThemeSection>*>(p); });

  GtkWidget* text = rows::group("Text");
  // The system size is left out of the list. If it is the stored value, choice shows the setting's
  // fallback, or the first row if that isn't listed either.
  std::vector<settings::TextSizeSetting> sizes;
  for (auto s : settings::kTextSizeSettings)
    if (s != settings::TextSizeSetting::system) sizes.push_back(s);
  std::vector<std::string> size_values, size_titles;
  for (auto s : sizes) {
    size_values.emplace_back(settings::raw_value(s));
    size_titles.emplace_back(title(s));
  }
  rows::add(text, rows::choice(d, key::text_size, "Text size", size_values, size_titles));
  rows::add(text,
            rows::choice(d, key::reading_width, "Reading width",
                         raw_values(settings::kReadingWidths), titles(settings::kReadingWidths)));
  auto fonts = std::make_shared<FontPickers>(impl);
  fonts->build(text);
  // Ties the font pickers to the page in the same way as the theme section above.
  g_object_set_data_full(G_OBJECT(page), "quarnel-font-pickers",
                         new std::shared_ptr<FontPickers>(fonts),
                         [](gpointer p) { delete static_cast<std::shared_ptr<FontPickers>*>(p); });
  rows::add(text,
            rows::choice(d, key::line_spacing, "Line spacing", raw_values(settings::kLineSpacings),
                         titles(settings::kLineSpacings)));
  rows::add(text,
            rows::caption(
                "Zoom (Ctrl+Plus / Ctrl+Minus) enlarges the text size further; new windows open at "
                "the last zoom you chose. Exports use their own themes."));
  add_group(text);

  add_group(suggested_fonts_group(impl));

  GtkWidget* tables = rows::group("Tables");
  // Each option brings its own key, default and title, so an option added to kTableOptions gets
  // its switch here without further code.
  for (auto option : settings::kTableOptions)
    rows::add(tables,
              rows::toggle(d, settings::defaults_key(option), settings::default_value(option),
                           std::string(title(option)).c_str()));
  rows::add(tables,
            rows::caption(
                "Wide tables, code blocks and diagrams may grow past the reading width, up to the "
                "window. A header stays visible only on tables that fit the window. Documents can "
                "override these with `tables:` in front matter."));
  add_group(tables);

  add_group(keyboard_group(impl));
  return page;
}

}  // namespace quarnel::app::gtk
