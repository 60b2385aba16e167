/*
 * Builds EPUB books from one page or a whole folder, offers a badge to show meanwhile, and opens a
 * finished book in the desktop's reader. Both builds run as a chain of callbacks: diagrams come
 * first, then the book is put together, and done gets the outcome. Export choices are read at the
 * start, so a change made meanwhile doesn't reach a running build. The callbacks carry what later
 * steps need, because the starting function may have returned by then.
 */
#include "quarnel/app/book_building.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <utility>

#include "diagram_renders.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/diagram_renderer.hpp"
#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app::gtk {

namespace fs = std::filesystem;

BookBuildingBadge::BookBuildingBadge() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
  // A function-local static runs its initialiser once, so further badges don't add the same style
  // sheet to the display again.
  static const bool styled = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, ".quarnel-book-badge { padding: 8px 14px; border-radius: 999px; }", -1);
    if (GdkDisplay* display = gdk_display_get_default())
      gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return true;
  }();
  (void)styled;
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_spinning(true);
  append(*spinner);
  append(*Gtk::make_managed<Gtk::Label>(std::string(exports::ebook::kBuildingText)));
  add_css_class("osd");
  add_css_class("quarnel-book-badge");
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::END);
  set_margin_bottom(16);
  // Takes no pointer events, so a click on the badge reaches what lies beneath.
  set_can_target(false);
  set_visible(false);
  // Read as one element: what it says, not its spinner.
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(exports::ebook::kBuildingText).c_str(), -1);
}

void BookBuildingBadge::set_building(bool building) { set_visible(building); }

namespace book {

void make_page_book(const exports::ExportServices& services,
                    const settings::DefaultsStore& defaults, const std::string& document,
                    const std::string& markdown, const fs::path& folder, Done done) {
  exports::ebook::PageBook page{document, markdown, exports::saved(defaults), {}, folder};
  with_diagrams(services, markdown, document,
                [services, page = std::move(page),
                 done = std::move(done)](std::vector<core_api::RenderedDiagram> diagrams) mutable {
                  page.diagrams = std::move(diagrams);
                  exports::ebook::make_page_book(services, std::move(page), std::move(done));
                });
}

void make_folder_book(const exports::ExportServices& services,
                      const settings::DefaultsStore& defaults,
                      std::shared_ptr<docfiles::SharedWorkspace> workspace, const fs::path& folder,
                      Done done) {
  const exports::SavedChoices choices = exports::saved(defaults);
  auto* held = workspace.get();
  // The callbacks hold shared copies of workspace, which keep it alive until the export has been
  // asked for. done is moved from one to the next, so just the innermost can report.
  held->book_diagram_sources([services, choices, workspace, folder, done = std::move(done)](
                                 std::vector<core_api::DiagramSource> sources) mutable {
    auto exported = [services, choices, workspace, folder, done = std::move(done)](
                        std::vector<core_api::RenderedDiagram> diagrams) mutable {
      workspace->export_epub_book(
          choices.preset, choices.overrides, std::move(diagrams),
          [services, folder,
           done = std::move(done)](core_api::CoreResult<docfiles::EpubBook> book) mutable {
            // A core failure is passed on both whole and as text; a failed write further down has
            // only its text and leaves the first part empty.
            if (!book)
              return done(
                  std::unexpected(exports::ebook::BookError{book.error(), book.error().message}));
            // Named and written off the main loop: a book can be large.
            runtime::run_in_background(
                services.pool, runtime::Priority::user_initiated, services.main,
                [&core = services.core, book = std::move(*book),
                 folder]() -> std::expected<fs::path, exports::ebook::BookError> {
                  auto file = exports::ebook::write_book(book.bytes,
                                                         core.safe_file_name(book.title), folder);
                  if (!file) return std::unexpected(exports::ebook::BookError{{}, file.error()});
                  return *file;
                },
                std::move(done));
          });
    };
    // A folder without diagrams skips the renderer and goes straight to the export with an empty
    // list.
    if (sources.empty()) return exported({});
    diagram_renderer(services).render(std::move(sources), std::move(exported));
  });
}

// Returns once the reader has been asked to start; nothing here waits for it to show the book.
// Without a parent the default display is used, so one must be open.
std::expected<void, std::string> open_in_reader(GtkWindow* parent, const fs::path& book) {
  GAppInfo* reader = g_app_info_get_default_for_type("application/epub+zip", FALSE);
  if (!reader) return std::unexpected(std::string(exports::ebook::kNoReaderTitle));
  GFile* file = g_file_new_for_path(book.c_str());
  // A one-element list on the stack: the launch just reads it, so there is no list to free, only
  // the file it points to.
  GList files{file, nullptr, nullptr};
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(
      parent ? gtk_widget_get_display(GTK_WIDGET(parent)) : gdk_display_get_default());
  GError* error = nullptr;
  const bool launched =
      g_app_info_launch(reader, &files, G_APP_LAUNCH_CONTEXT(context), &error) != FALSE;
  // Copied out before the error that owns the text is freed.
  std::string message = error ? error->message : "";
  if (error) g_error_free(error);
  g_object_unref(context);
  g_object_unref(file);
  g_object_unref(reader);
  if (!launched) return std::unexpected(message);
  return {};
}

}  // namespace book

}  // namespace quarnel::app::gtk
