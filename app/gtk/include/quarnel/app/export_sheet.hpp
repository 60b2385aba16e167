#pragma once
// The export sheet: the open document out of the app as PDF, Word, EPUB or one HTML page.
// The reader picks a preset, theme, paper and format (kept in the settings for the next
// export and for printing); the sheet shows what the core resolves for those choices, asks
// for a file in the save dialog, runs the export off the main thread and writes the file
// whole. Cancel hides the sheet without stopping an export that is running: its file is
// still written, and the window's next export request shows the sheet again until then.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/expander.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/export_runner.hpp"

namespace quarnel::app::settings {
class ThemeLibrary;
}  // namespace quarnel::app::settings

namespace quarnel::app::gtk {

inline constexpr const char* kExportSheetTitle = "Export";

struct ExportSheetServices {
  exports::ExportServices run;
  settings::DefaultsStore& defaults;
  // For the reading theme of an HTML export; none offers the default pair.
  settings::ThemeLibrary* themes = nullptr;
};

struct ExportSheetInputs {
  std::string document;  // the document's path
  std::string markdown;  // its text as the window shows it
  std::size_t note_count = 0;
  std::optional<std::string> notes_path;  // the file whose sidecar holds the reader's notes
  // Whether a granted folder covers the document; none counts as covered.
  std::function<bool()> has_folder_access;
  // Asks for the document's folder and calls back only once it was granted.
  std::function<void(std::function<void()> granted)> grant_access;
  // A failed export's text, for the window's problem report.
  std::function<void(const std::string&)> on_failure;
  // The sheet is hidden and no export of it is running: it may be dropped.
  std::function<void()> finished;
};

class ExportSheet {
 public:
  ExportSheet(GtkWindow* parent, ExportSheetServices services, ExportSheetInputs inputs);
  ~ExportSheet();
  ExportSheet(const ExportSheet&) = delete;
  ExportSheet& operator=(const ExportSheet&) = delete;

  // The sheet of `window` that is shown or still exporting, if any: a window runs one export
  // at a time.
  static ExportSheet* of(GtkWindow* window);

  void present();
  void cancel();
  // "Export…": the save dialog, then the export (none while one runs or is refused).
  void start_export();
  bool shown() const;
  bool exporting() const { return exporting_; }
  Gtk::Window& window() { return window_; }

  // The sheet's state, for the test interface.
  nlohmann::json state() const;
  // Where the next export goes without the save dialog, for tests of the writing alone.
  void set_destination_for_test(std::optional<std::string> path) { test_destination_ = path; }

 private:
  void build();
  void fill_pickers();
  void refresh();
  void show_preview();
  void show_rows();
  void export_to(const std::string& path);
  void run_export(const std::string& path, exports::ExportRequest request);
  void finish_if_idle();
  bool notes_eligible() const;
  std::string reading_theme_description() const;
  std::optional<core_api::HtmlReadingTheme> html_reading_theme() const;
  std::string stored(std::string_view key) const;
  void store(std::string_view key, const std::string& value);
  std::vector<std::string> preset_names() const;

  ExportSheetServices s_;
  ExportSheetInputs in_;
  GtkWindow* parent_;
  Gtk::Window window_;
  Gtk::Box root_{Gtk::Orientation::VERTICAL, 0};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box form_{Gtk::Orientation::VERTICAL, 12};
  Gtk::Grid choices_;
  Gtk::DropDown preset_, theme_, paper_, format_, notes_scope_;
  Gtk::Label theme_label_{"Theme"}, paper_label_{"Paper"}, notes_label_{"Notes"};
  Gtk::Box reading_row_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Label reading_subtitle_;
  Gtk::Switch reading_theme_;
  Gtk::Box notes_row_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Switch include_notes_;
  Gtk::Label fonts_note_;
  Gtk::Label preview_error_;
  Gtk::Box resolved_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Label refusal_;
  Gtk::Box warnings_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Box access_row_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Box bar_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Spinner spinner_;
  Gtk::Label export_error_;
  Gtk::Button cancel_{"Cancel"}, export_{"Export…"};

  std::vector<std::string> preset_values_;  // "" first, for "None"
  std::vector<std::string> theme_values_;
  std::vector<std::string> paper_values_;
  std::optional<core_api::ExportPreview> preview_;
  std::optional<std::string> preview_error_text_;
  std::optional<std::string> export_error_text_;
  bool exporting_ = false;
  bool syncing_ = false;
  bool dismissed_ = false;
  std::optional<std::string> test_destination_;
  std::optional<std::string> last_written_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
