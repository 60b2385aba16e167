/*
 * Runs the export dialog of one document, from the choices to the written file. The pickers store
 * their choice in the defaults, and the other methods read it back from there; a new preset, theme
 * or paper also asks the core for a preview, whose answer refills the pickers and the resolved
 * values. An export passes from start_export to export_to, which has the diagrams drawn, and then
 * to run_export, which writes the bytes. Answers that come later check alive_ before they touch
 * the sheet. show_rows turns the stored choices, preview_, exporting_ and the error text into what
 * is visible and enabled.
 */
#include "quarnel/app/export_sheet.hpp"

#include "diagram_renders.hpp"
#include "quarnel/app/diagram_renderer.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <utility>

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/separator.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/preset_draft.hpp"
#include "quarnel/app/reading_theme.hpp"
#include "quarnel/app/theme_library.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

// The parent window keeps a plain pointer to its sheet under this key. It owns nothing, so the
// destructor has to take it away.
constexpr const char* kSheetKey = "quarnel-export-sheet";

// The Format picker's entries, in order.
struct FormatEntry {
  const char* id;
  const char* title;
};
// The order is matched by index in the two format_ids lists, in build() and fill_pickers(). A
// format added here needs its id at the same place in both.
constexpr FormatEntry kFormats[] = {{"pdf", "PDF"},
                                    {"docx", "Word (.docx)"},
                                    {"html", "Web page (.html)"},
                                    {"epub", "EPUB book (.epub)"}};

Glib::RefPtr<Gtk::StringList> strings(const std::vector<std::string>& items) {
  std::vector<Glib::ustring> u(items.begin(), items.end());
  return Gtk::StringList::create(u);
}

// The label is managed: the container it is appended to keeps it alive, and clear() frees it by
// removing it. Warnings pass false to stay undimmed.
Gtk::Label* caption(const std::string& text, bool secondary = true) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_wrap(true);
  label->add_css_class("caption");
  if (secondary) label->add_css_class("dim-label");
  return label;
}

Gtk::Label* heading(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->add_css_class("heading");
  return label;
}

// Removing a managed child destroys it unless something else holds it, so pointers to widgets from
// an earlier pass must not be kept.
void clear(Gtk::Box& box) {
  while (Gtk::Widget* child = box.get_first_child()) box.remove(*child);
}

// The three slots side by side, or "None" when all are empty.
Gtk::Widget* slots_row(const std::string& title, const std::vector<std::string>& slots) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto* name = Gtk::make_managed<Gtk::Label>(title);
  name->set_xalign(0);
  name->set_size_request(90, -1);
  row->append(*name);
  bool any = false;
  for (const auto& s : slots) any = any || !s.empty();
  if (!any) {
    auto* none = Gtk::make_managed<Gtk::Label>("None");
    none->add_css_class("dim-label");
    none->set_xalign(0);
    row->append(*none);
    return row;
  }
  auto* columns = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  columns->set_homogeneous(true);
  columns->set_hexpand(true);
  // Three columns of equal width whatever the list holds, aligned left, centre and right. A list
  // with one entry gets two empty labels after it, which keeps that entry on the left; entries
  // past the third are not shown.
  for (int i = 0; i < 3; ++i) {
    auto* slot = Gtk::make_managed<Gtk::Label>(i < static_cast<int>(slots.size()) ? slots[i] : "");
    slot->add_css_class("caption");
    slot->set_single_line_mode(true);
    slot->set_ellipsize(Pango::EllipsizeMode::END);
    slot->set_xalign(i == 0 ? 0.0f : i == 1 ? 0.5f : 1.0f);
    columns->append(*slot);
  }
  row->append(*columns);
  return row;
}

// The title has the same width as in slots_row, so the values line up. A long value loses its
// middle and keeps both ends, and it can be selected for copying.
Gtk::Widget* value_row(const std::string& title, const std::string& value, bool mono = false) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto* name = Gtk::make_managed<Gtk::Label>(title);
  name->set_xalign(0);
  name->set_size_request(90, -1);
  auto* shown = Gtk::make_managed<Gtk::Label>(value);
  shown->set_xalign(0);
  shown->set_hexpand(true);
  shown->set_selectable(true);
  shown->set_single_line_mode(true);
  shown->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  if (mono) shown->add_css_class("monospace");
  row->append(*name);
  row->append(*shown);
  return row;
}

}  // namespace

// Null for a null window and for one without a sheet. The pointer is good only until the sheet's
// destructor runs.
ExportSheet* ExportSheet::of(GtkWindow* window) {
  return window ? static_cast<ExportSheet*>(g_object_get_data(G_OBJECT(window), kSheetKey))
                : nullptr;
}

// The order matters: build() connects the signals, fill_pickers() then works from the built-in
// menus as no preview exists yet, and refresh() comes last because its answer updates all that the
// earlier steps set up.
ExportSheet::ExportSheet(GtkWindow* parent, ExportSheetServices services, ExportSheetInputs inputs)
    : s_(services), in_(std::move(inputs)), parent_(parent) {
  if (parent_) {
    g_object_set_data(G_OBJECT(parent_), kSheetKey, this);
    gtk_window_set_transient_for(window_.gobj(), parent_);
  }
  // The reader's presets reach the core before the first preview asks for them.
  exports::shared_presets(s_.run.core);
  build();
  fill_pickers();
  show_rows();
  show_preview();
  refresh();
}

// The flag goes down first, for callbacks still on their way. The parent's pointer is cleared only
// if it names this sheet, so another sheet registered since then keeps its place.
ExportSheet::~ExportSheet() {
  *alive_ = false;
  if (parent_ && of(parent_) == this) g_object_set_data(G_OBJECT(parent_), kSheetKey, nullptr);
  gtk_window_set_transient_for(window_.gobj(), nullptr);
  window_.destroy();
}

void ExportSheet::build() {
  window_.set_title(kExportSheetTitle);
  window_.set_modal(true);
  window_.set_default_size(560, 600);
  window_.set_hide_on_close(true);
  // Connected ahead of the default handler, and true stops that handler. Closing the window thus
  // takes the same path as Cancel, including the call to finished.
  window_.signal_close_request().connect(
      [this] {
        cancel();
        return true;
      },
      false);
  window_.set_child(root_);

  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller_.set_child(form_);
  form_.set_margin(18);
  root_.append(scroller_);

  choices_.set_row_spacing(8);
  choices_.set_column_spacing(12);
  auto add = [this](int row, Gtk::Widget& label, Gtk::Widget& control) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&label)) l->set_xalign(0);
    control.set_hexpand(true);
    choices_.attach(label, 0, row);
    choices_.attach(control, 1, row);
  };
  // The theme and paper labels are members because show_rows hides them together with their
  // pickers; the preset and format rows stay for every format.
  add(0, *Gtk::make_managed<Gtk::Label>("Preset"), preset_);
  add(1, theme_label_, theme_);
  add(2, paper_label_, paper_);
  add(3, *Gtk::make_managed<Gtk::Label>("Format"), format_);
  form_.append(choices_);

  // A toggle with a title and a subtitle, the switch at the end.
  auto toggle_row = [](Gtk::Box& row, const std::string& title, Gtk::Label& subtitle,
                       Gtk::Switch& toggle) {
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(title);
    name->set_xalign(0);
    texts->append(*name);
    subtitle.set_xalign(0);
    subtitle.set_wrap(true);
    subtitle.add_css_class("caption");
    subtitle.add_css_class("dim-label");
    texts->append(subtitle);
    texts->set_hexpand(true);
    row.append(*texts);
    toggle.set_valign(Gtk::Align::CENTER);
    row.append(toggle);
  };
  toggle_row(reading_row_, "Use reading theme", reading_subtitle_, reading_theme_);
  form_.append(reading_row_);
  auto* notes_subtitle = Gtk::make_managed<Gtk::Label>(
      "Highlighted passages, numbered notes after each section and a summary page");
  toggle_row(notes_row_, "Include review notes", *notes_subtitle, include_notes_);
  form_.append(notes_row_);
  notes_scope_.set_model(strings({"All", "Open only"}));
  auto* scope_row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  notes_label_.set_xalign(0);
  scope_row->append(notes_label_);
  notes_scope_.set_hexpand(true);
  scope_row->append(notes_scope_);
  form_.append(*scope_row);
  // show_rows sets only the label's visibility, and the row copies it. That hides the picker
  // beside the label as well.
  notes_label_.property_visible().signal_changed().connect(
      [this, scope_row] { scope_row->set_visible(notes_label_.get_visible()); });

  fonts_note_.set_text(
      "PDF, Word and EPUB use Quarnel's bundled fonts; fonts you installed and chose for "
      "reading show only in the app.");
  fonts_note_.set_xalign(0);
  fonts_note_.set_wrap(true);
  fonts_note_.add_css_class("caption");
  fonts_note_.add_css_class("dim-label");
  form_.append(fonts_note_);

  preview_error_.set_xalign(0);
  preview_error_.set_wrap(true);
  preview_error_.add_css_class("error");
  form_.append(preview_error_);
  form_.append(resolved_);
  refusal_.set_xalign(0);
  refusal_.set_wrap(true);
  refusal_.add_css_class("error");
  form_.append(refusal_);
  form_.append(warnings_);

  auto* access_text = caption(
      "Grant access to the document's folder (or the repository) to use .qnstudio.toml, the "
      "project version and git provenance.");
  access_text->set_hexpand(true);
  access_row_.append(*access_text);
  auto* grant = Gtk::make_managed<Gtk::Button>("Grant Access…");
  grant->set_valign(Gtk::Align::CENTER);
  // The answer may come after the sheet has gone, hence the flag. On return show_rows looks at the
  // access again and can hide this row, and refresh asks for a preview made with the access as it
  // is now.
  grant->signal_clicked().connect([this] {
    if (!in_.grant_access) return;
    std::weak_ptr<bool> alive = alive_;
    in_.grant_access([this, alive] {
      if (auto live = alive.lock(); live && *live) {
        show_rows();
        refresh();
      }
    });
  });
  access_row_.append(*grant);
  form_.append(access_row_);

  root_.append(*Gtk::make_managed<Gtk::Separator>());
  bar_.set_margin(12);
  bar_.append(spinner_);
  export_error_.set_xalign(0);
  export_error_.set_wrap(true);
  export_error_.set_lines(2);
  export_error_.set_ellipsize(Pango::EllipsizeMode::END);
  export_error_.add_css_class("error");
  export_error_.set_hexpand(true);
  bar_.append(export_error_);
  auto* space = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  space->set_hexpand(true);
  bar_.append(*space);
  cancel_.signal_clicked().connect([this] { cancel(); });
  export_.add_css_class("suggested-action");
  export_.signal_clicked().connect([this] { start_export(); });
  bar_.append(cancel_);
  bar_.append(export_);
  root_.append(bar_);
  window_.set_default_widget(export_);

  // Escape cancels and Return exports, unless the widget with the focus takes the key (an
  // open picker's list picks its row, and Escape closes it).
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key == GDK_KEY_Escape) {
          cancel();
          return true;
        }
        // The key is taken even while Export is disabled, so Return does nothing then instead of
        // travelling further.
        if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) {
          if (export_.get_sensitive()) start_export();
          return true;
        }
        return false;
      },
      false);
  window_.add_controller(keys);

  // Connects a picker to the list of values behind its rows. The list is passed by pointer and
  // read when the signal fires, as fill_pickers rewrites it later; it must therefore outlive this
  // method. With the values "", "a" and "b", picking row 2 stores "b" and picking row 0 stores the
  // empty string, which means no choice of the reader's own.
  auto picked = [this](Gtk::DropDown& picker, std::string_view key,
                       const std::vector<std::string>* values, bool refreshes) {
    picker.property_selected().signal_changed().connect([this, &picker, key, values, refreshes] {
      // fill_pickers changes the selection too. Storing those changes would overwrite the reader's
      // choice, and their refresh would lead back to fill_pickers.
      if (syncing_) return;
      const guint at = picker.get_selected();
      // A picker without a selection reports the invalid position, which is not an index.
      if (at == GTK_INVALID_LIST_POSITION || at >= values->size()) return;
      store(key, (*values)[at]);
      show_rows();
      if (refreshes) refresh();
    });
  };
  picked(preset_, exports::kPresetKey, &preset_values_, true);
  picked(theme_, exports::kThemeKey, &theme_values_, true);
  picked(paper_, exports::kPaperKey, &paper_values_, true);
  // Static because the handler keeps a pointer to it after build() returns.
  static const std::vector<std::string> format_ids = {"pdf", "docx", "html", "epub"};
  // No refresh here: the format decides which rows are shown, but it is not among the choices that
  // refresh() reads.
  picked(format_, exports::kFormatKey, &format_ids, false);
  // Only stored. The preview is not asked again, and export_to reads the value when an HTML export
  // starts.
  reading_theme_.property_active().signal_changed().connect([this] {
    if (!syncing_) s_.defaults.set_bool(exports::kReadingThemeKey, reading_theme_.get_active());
  });
  // This switch is not stored: it belongs to the sheet. The scope row below it appears or goes
  // with it.
  include_notes_.property_active().signal_changed().connect([this] { show_rows(); });
}

// A missing value and an empty one are the same to the callers: both mean that nothing was chosen.
std::string ExportSheet::stored(std::string_view key) const {
  return s_.defaults.string(key).value_or("");
}

void ExportSheet::store(std::string_view key, const std::string& value) {
  s_.defaults.set_string(key, value);
}

// The preview's list takes over from the built-in presets as soon as one has arrived.
std::vector<std::string> ExportSheet::preset_names() const {
  if (preview_) return preview_->presets;
  std::vector<std::string> out;
  for (const auto& p : exports::builtin_menus(s_.run.core).presets) out.push_back(p.id);
  return out;
}

// Runs at the start and again after each successful preview, which can bring other presets and
// resolved names. New models and selections fire the pickers' signals, so syncing_ covers the
// whole method.
void ExportSheet::fill_pickers() {
  syncing_ = true;
  const auto& menus = exports::builtin_menus(s_.run.core);
  auto select = [](Gtk::DropDown& picker, const std::vector<std::string>& values,
                   const std::string& value) {
    // With the values "", "a" and "b", a stored "b" selects row 2 and an empty stored value
    // selects row 0. If a value occurs twice, the last one is selected.
    guint at = GTK_INVALID_LIST_POSITION;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] == value) at = static_cast<guint>(i);
    // A stored value the list does not hold leaves the picker without a choice; the value
    // itself stays as stored.
    picker.set_selected(at);
  };

  // Titles and values grow in step, so a row number serves both. Row 0 is "None" with the empty
  // value that stored() also gives for a missing key.
  std::vector<std::string> titles{"None"};
  preset_values_ = {""};
  for (const auto& name : preset_names()) {
    preset_values_.push_back(name);
    titles.push_back(s_.run.core.preset_title(name));
  }
  preset_.set_model(strings(titles));
  select(preset_, preset_values_, stored(exports::kPresetKey));

  // Builds the theme and paper lists alike. Row 0 names the resolved choice in its title but
  // stands for the empty value, so picking it stores no override.
  auto fill = [&](Gtk::DropDown& picker, std::vector<std::string>& values,
                  const std::vector<core_api::ExportChoice>& choices,
                  const std::optional<std::string>& resolved, std::string_view key) {
    std::vector<std::string> names{"Project default (" + exports::choice_title(resolved, choices) +
                                   ")"};
    values = {""};
    for (const auto& c : choices) {
      values.push_back(c.id);
      names.push_back(c.title);
    }
    picker.set_model(strings(names));
    select(picker, values, stored(key));
  };
  // Before the first preview there is nothing resolved, and choice_title gets an empty optional.
  fill(theme_, theme_values_, menus.themes,
       preview_ ? std::optional(preview_->theme) : std::nullopt, exports::kThemeKey);
  fill(paper_, paper_values_, menus.papers,
       preview_ ? std::optional(preview_->paper) : std::nullopt, exports::kPaperKey);

  std::vector<std::string> formats;
  for (const auto& f : kFormats) formats.push_back(f.title);
  format_.set_model(strings(formats));
  const std::vector<std::string> format_ids = {"pdf", "docx", "html", "epub"};
  // A missing format counts as PDF, as it does in show_rows and notes_eligible; the three have to
  // agree or the rows would not fit the picker.
  select(format_, format_ids, s_.defaults.string(exports::kFormatKey).value_or("pdf"));
  reading_theme_.set_active(s_.defaults.bool_for_key(exports::kReadingThemeKey, false));
  syncing_ = false;
}

// Notes need the PDF format, a document that is not AsciiDoc and at least one note. The rows, the
// proposed name and the export itself all ask here, so a switch left on while the format is Word
// adds no notes.
bool ExportSheet::notes_eligible() const {
  return s_.defaults.string(exports::kFormatKey).value_or("pdf") == "pdf" &&
         !s_.run.core.is_asciidoc(in_.document) && in_.note_count > 0;
}

// Tries the reader's choice in the theme library. Without a library, or when the library has no
// such theme to give, the result is the default light and dark pair.
std::optional<core_api::HtmlReadingTheme> ExportSheet::html_reading_theme() const {
  if (s_.themes) {
    const auto choice = settings::reading_theme::export_choice(
        s_.defaults, [this](const std::string& id) { return s_.themes->contains(id); });
    if (auto theme = s_.themes->html_reading_theme(choice)) return theme;
  }
  return core_api::HtmlReadingTheme{std::nullopt,
                                    std::string(settings::reading_theme::kDefaultLight),
                                    std::string(settings::reading_theme::kDefaultDark)};
}

// A fixed choice gives its name alone; a pair gives both names after "Auto:". Without a theme
// library no id counts as known, and ids stand in for names.
std::string ExportSheet::reading_theme_description() const {
  auto name = [this](const std::string& id) {
    return s_.themes ? s_.themes->display_name(id) : id;
  };
  const auto choice = settings::reading_theme::export_choice(
      s_.defaults,
      [this](const std::string& id) { return s_.themes ? s_.themes->contains(id) : false; });
  if (choice.fixed) return name(*choice.fixed);
  return "Auto: " + name(choice.pair.light) + " in light, " + name(choice.pair.dark) + " in dark";
}

// Can be called at any time, as it works out every row from the current state. HTML shows theme,
// paper and the reading theme switch; PDF and Word show theme and paper; EPUB shows none of the
// three.
void ExportSheet::show_rows() {
  const auto format = s_.defaults.string(exports::kFormatKey).value_or("pdf");
  const bool paged = format != "epub";
  theme_label_.set_visible(paged);
  theme_.set_visible(paged);
  paper_label_.set_visible(paged);
  paper_.set_visible(paged);
  reading_row_.set_visible(format == "html");
  reading_subtitle_.set_text(reading_theme_description());
  const bool eligible = notes_eligible();
  notes_row_.set_visible(eligible);
  // The scope is offered only while notes are both possible and wanted; the row around this label
  // follows it.
  notes_label_.set_visible(eligible && include_notes_.get_active());
  // Without a has_folder_access hook there is nothing to ask, and the row stays hidden.
  access_row_.set_visible(in_.has_folder_access && !in_.has_folder_access());

  spinner_.set_visible(exporting_);
  spinner_.set_spinning(exporting_);
  export_error_.set_visible(export_error_text_.has_value());
  export_error_.set_text(export_error_text_ ? "⚠ " + *export_error_text_ : "");
  // Export waits for the first preview and is off while one is running or the core refuses.
  // start_export tests the same three conditions, so keep them alike.
  export_.set_sensitive(!exporting_ && preview_ && !preview_->refusal);
}

// Reads the stored choices once and hands them to the core; an empty preset goes as no preset at
// all.
void ExportSheet::refresh() {
  const auto theme = stored(exports::kThemeKey);
  const auto paper = stored(exports::kPaperKey);
  const auto preset = stored(exports::kPresetKey);
  std::weak_ptr<bool> alive = alive_;
  // Each answer is applied when it comes, an earlier one after a later one included: the
  // core's call cannot be stopped and the two differ only while the reader is choosing.
  exports::preview(s_.run, in_.document, in_.markdown,
                   preset.empty() ? std::nullopt : std::optional(preset),
                   exports::overrides(theme, paper, s_.defaults),
                   [this, alive](core_api::CoreResult<core_api::ExportPreview> result) {
                     if (auto live = alive.lock(); !live || !*live) return;
                     if (result) {
                       preview_ = std::move(*result);
                       preview_error_text_.reset();
                       // The new preview carries the preset names and the resolved theme and paper
                       // that the pickers show, so they are filled again before the rows are
                       // worked out.
                       fill_pickers();
                     } else {
                       // preview_ is left as it was. After an earlier success the sheet goes on
                       // showing those resolved values, and Export stays available.
                       preview_error_text_ = result.error().message;
                     }
                     show_preview();
                     show_rows();
                   });
}

// Rebuilds the resolved values and the warnings from nothing each time, so no rows of an earlier
// preview remain. Without a preview both boxes end up empty and hidden.
void ExportSheet::show_preview() {
  // Shown only while there is no preview to fall back on; state() reports the text in either case.
  preview_error_.set_visible(!preview_ && preview_error_text_);
  preview_error_.set_text(preview_error_text_ ? "⚠ " + *preview_error_text_ : "");
  clear(resolved_);
  clear(warnings_);
  refusal_.set_visible(false);
  resolved_.set_visible(preview_.has_value());
  warnings_.set_visible(preview_ && !preview_->warnings.empty());
  if (!preview_) return;
  const auto& p = *preview_;
  resolved_.append(*heading("Resolved"));
  resolved_.append(*slots_row("Header", p.header));
  resolved_.append(*slots_row("Footer", p.footer));
  if (p.watermark) resolved_.append(*value_row("Watermark", *p.watermark));
  if (auto version = exports::preview_value(p, "version"))
    resolved_.append(*value_row("Version", *version));
  // The dirty value is joined straight to the description, with no space, and adds nothing when it
  // is absent.
  if (auto describe = exports::preview_value(p, "git.describe"))
    resolved_.append(
        *value_row("Git", *describe + exports::preview_value(p, "git.dirty").value_or("")));
  auto* all = Gtk::make_managed<Gtk::Expander>("All tokens");
  auto* tokens = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  // An empty value is drawn as a dash, which shows that the token exists but has no value.
  for (const auto& v : p.values)
    tokens->append(*value_row(v.key, v.value.empty() ? "—" : v.value, true));
  all->set_child(*tokens);
  resolved_.append(*all);
  // This only shows the reason. It is show_rows that disables Export for a refusal, and refresh()
  // calls it right after this method.
  if (p.refusal) {
    refusal_.set_text("✋ " + *p.refusal);
    refusal_.set_visible(true);
  }
  if (!p.warnings.empty()) {
    warnings_.append(*heading("Warnings"));
    for (const auto& w : p.warnings) warnings_.append(*caption(w, false));
  }
}

// Takes back an earlier dismissal, so a sheet shown again while its export runs is not reported as
// finished by finish_if_idle.
void ExportSheet::present() {
  dismissed_ = false;
  window_.present();
}

bool ExportSheet::shown() const { return window_.get_visible(); }

// Hides the sheet but does not stop an export under way. run_export also ends a successful export
// here, so this is the common way out as well as the Cancel button's.
void ExportSheet::cancel() {
  dismissed_ = true;
  window_.set_visible(false);
  finish_if_idle();
}

// A sheet dismissed during an export does not report yet. When the export succeeds, run_export
// clears exporting_ and calls cancel() again, and finished runs then.
void ExportSheet::finish_if_idle() {
  if (dismissed_ && !exporting_ && in_.finished) in_.finished();
}

// The guard also covers calls that do not come from the button, and it keeps a second export from
// starting during the first.
void ExportSheet::start_export() {
  if (exporting_ || !preview_ || preview_->refusal) return;
  // With a destination set beforehand the chooser is skipped, and the export runs as if that path
  // had been picked.
  if (test_destination_) {
    export_to(*test_destination_);
    return;
  }
  const auto format = exports::saved_format(s_.defaults);
  // Used here only for the proposed name; export_to works it out again for the export itself.
  const bool with_notes = include_notes_.get_active() && notes_eligible();
  // A native chooser is not kept by its parent window. The reference made here holds it until the
  // response handler releases it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Export As", window_.gobj(), GTK_FILE_CHOOSER_ACTION_SAVE, "Export", "Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_add_mime_type(filter, std::string(exports::mime_type(format)).c_str());
  gtk_file_filter_add_suffix(filter, std::string(exports::extension(format)).c_str());
  gtk_file_filter_set_name(filter, format == exports::ExportFormat::pdf    ? "PDF"
                                   : format == exports::ExportFormat::docx ? "Word document"
                                   : format == exports::ExportFormat::html ? "Web page"
                                                                           : "EPUB book");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  g_object_unref(filter);
  // For "/home/a/notes.md" the chooser opens in "/home/a". A bare "notes.md" has an empty parent,
  // and the chooser is then left to its own starting folder.
  const auto folder = std::filesystem::path(in_.document).parent_path();
  if (!folder.empty()) {
    GFile* start = g_file_new_for_path(folder.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
    g_object_unref(start);
  }
  gtk_file_chooser_set_current_name(
      GTK_FILE_CHOOSER(chooser), exports::proposed_name(in_.document, with_notes, format).c_str());

  // The chooser can still answer after the sheet has gone, so the plain pointer travels with the
  // flag that tells whether it may be used.
  struct Answer {
    std::weak_ptr<bool> alive;
    ExportSheet* sheet;
  };
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        std::optional<std::string> chosen;
        // Any other response, or a file without a local path, leaves chosen empty; nothing is
        // exported and the sheet stays as it was.
        if (response == GTK_RESPONSE_ACCEPT) {
          GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
          if (char* path = file ? g_file_get_path(file) : nullptr) {
            chosen = path;
            g_free(path);
          }
          if (file) g_object_unref(file);
        }
        // Both are copied out before the dialog is released, since its last reference takes the
        // connection with it, and the connection's cleanup deletes answer.
        auto live = answer->alive.lock();
        ExportSheet* sheet = answer->sheet;
        g_object_unref(dialog);
        if (live && *live && chosen) sheet->export_to(*chosen);
      }),
      new Answer{alive_, this},
      +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Marks the sheet as busy first, which starts the spinner, disables Export and removes the error
// of an earlier attempt. The request is then put together from the choices stored at this moment.
void ExportSheet::export_to(const std::string& path) {
  exporting_ = true;
  export_error_text_.reset();
  show_rows();

  const auto format = exports::saved_format(s_.defaults);
  const bool with_notes = include_notes_.get_active() && notes_eligible();
  exports::ExportRequest request;
  request.format = format;
  request.document = in_.document;
  request.markdown = in_.markdown;
  if (auto preset = stored(exports::kPresetKey); !preset.empty()) request.preset = preset;
  request.overrides =
      exports::overrides(stored(exports::kThemeKey), stored(exports::kPaperKey), s_.defaults);
  // Both the HTML format and the switch are needed: the switch stays stored while another format
  // is chosen and its row is hidden.
  if (format == exports::ExportFormat::html &&
      s_.defaults.bool_for_key(exports::kReadingThemeKey, false))
    request.reading_theme = html_reading_theme();
  if (with_notes) {
    core_api::PdfNotes notes;
    // When the notes path is the document itself, only mine is filled, so the same notes are not
    // sent twice. When it differs, the document's own sidecar is added as repository. Without a
    // notes path both stay unset.
    if (in_.notes_path) {
      notes.mine = s_.run.core.review_sidecar_text(*in_.notes_path);
      if (*in_.notes_path != in_.document)
        notes.repository = s_.run.core.review_sidecar_text(in_.document);
    }
    // Row 1 of the scope picker is "Open only"; row 0 is "All".
    notes.open_only = notes_scope_.get_selected() == 1;
    request.notes = std::move(notes);
  }

  std::weak_ptr<bool> alive = alive_;
  // The charts are drawn first (the cache answers for any drawn before), then exported.
  const std::string markdown = request.markdown;
  // The markdown is passed from a copy because the request is moved into the callback within this
  // same call; a reference to request.markdown could then name a string already moved from. The
  // callback is mutable so that it can add the diagrams and move the request on.
  with_diagrams(s_.run, markdown, in_.document,
                [this, alive, path, request = std::move(request)](
                    std::vector<core_api::RenderedDiagram> diagrams) mutable {
                  if (auto live = alive.lock(); !live || !*live) return;
                  request.diagrams = std::move(diagrams);
                  run_export(path, std::move(request));
                });
}

// The last step: gets the finished bytes from the core and writes them to the chosen path. A
// failure to make them and a failure to write them end in the same error text.
void ExportSheet::run_export(const std::string& path, exports::ExportRequest request) {
  std::weak_ptr<bool> alive = alive_;
  exports::run(s_.run, std::move(request),
               [this, alive, path](core_api::CoreResult<std::string> bytes) {
                 // A sheet gone with its window writes nothing.
                 if (auto live = alive.lock(); !live || !*live) return;
                 // Cleared before anything else, as show_rows would otherwise keep Export disabled
                 // and finish_if_idle would hold back the finished call.
                 exporting_ = false;
                 std::optional<std::string> failure;
                 if (!bytes) {
                   failure = bytes.error().message;
                 } else if (auto written = exports::write_export(path, *bytes); !written) {
                   failure = written.error();
                 }
                 // A failure does not go through cancel(), so a sheet that is still open stays
                 // open with the message. The hook receives the same text.
                 if (failure) {
                   export_error_text_ = *failure;
                   show_rows();
                   if (in_.on_failure) in_.on_failure(*failure);
                   return;
                 }
                 // After the write the path is recorded for state() and the file is revealed; then
                 // cancel() closes the sheet, which here means success.
                 last_written_ = path;
                 page_bridge::platform::services().reveal({files::Url::file(path)});
                 show_rows();
                 cancel();
               });
}

// Visibility and enabled state are read from the widgets, so the record tells what is on screen
// and not what the defaults would suggest. Errors and the written path are null when there are
// none.
nlohmann::json ExportSheet::state() const {
  nlohmann::json out;
  out["shown"] = window_.get_visible();
  out["exporting"] = exporting_;
  out["format"] = s_.defaults.string(exports::kFormatKey).value_or("pdf");
  out["themeShown"] = theme_.get_visible();
  out["paperShown"] = paper_.get_visible();
  out["readingThemeShown"] = reading_row_.get_visible();
  out["readingThemeOn"] = reading_theme_.get_active();
  out["notesShown"] = notes_row_.get_visible();
  out["exportEnabled"] = export_.get_sensitive();
  out["diagramPages"] = diagram_renderer(s_.run).web_views_made();
  out["error"] = export_error_text_ ? nlohmann::json(*export_error_text_) : nlohmann::json();
  out["previewError"] =
      preview_error_text_ ? nlohmann::json(*preview_error_text_) : nlohmann::json();
  out["written"] = last_written_ ? nlohmann::json(*last_written_) : nlohmann::json();
  // The list includes the empty value of the "None" row, so its indexes are the picker's row
  // numbers.
  nlohmann::json presets = nlohmann::json::array();
  for (const auto& p : preset_values_) presets.push_back(p);
  out["presets"] = presets;
  out["proposedName"] =
      exports::proposed_name(in_.document, include_notes_.get_active() && notes_eligible(),
                             exports::saved_format(s_.defaults));
  out["spots"] = {{"preset", surface_bounds(preset_)},
                  {"theme", surface_bounds(theme_)},
                  {"paper", surface_bounds(paper_)},
                  {"format", surface_bounds(format_)},
                  {"readingTheme", surface_bounds(reading_theme_)},
                  {"cancel", surface_bounds(cancel_)},
                  {"export", surface_bounds(export_)}};
  // Before the first preview the keys resolved and refusal are missing altogether; after it,
  // refusal is null when the core has no objection.
  if (preview_) {
    out["resolved"] = {{"theme", preview_->theme},
                       {"paper", preview_->paper},
                       {"header", preview_->header},
                       {"footer", preview_->footer},
                       {"warnings", preview_->warnings}};
    out["refusal"] = preview_->refusal ? nlohmann::json(*preview_->refusal) : nlohmann::json();
  }
  return out;
}

}  // namespace quarnel::app::gtk
