#pragma once
// Books for the e-book reader as the windows make them: the capsule shown over a document
// while its book is built, the whole folder as one book, and the book handed to the
// desktop's reader of EPUB files.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>

#include "quarnel/app/ebook.hpp"
#include "quarnel/app/export_runner.hpp"

namespace quarnel::app::docfiles {
class SharedWorkspace;
}  // namespace quarnel::app::docfiles
namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::gtk {

// A spinner and "Building book…" in a capsule near the bottom of the page.
class BookBuildingBadge : public Gtk::Box {
 public:
  BookBuildingBadge();
  void set_building(bool building);
};

namespace book {

using Done = std::function<void(std::expected<std::filesystem::path, exports::ebook::BookError>)>;

// The charts of the page drawn, then the page made into a book in `folder`.
void make_page_book(const exports::ExportServices& services,
                    const settings::DefaultsStore& defaults, const std::string& document,
                    const std::string& markdown, const std::filesystem::path& folder, Done done);

// Every document of the folder as one book in `folder`, titled as the workspace names it.
void make_folder_book(const exports::ExportServices& services,
                      const settings::DefaultsStore& defaults,
                      std::shared_ptr<docfiles::SharedWorkspace> workspace,
                      const std::filesystem::path& folder, Done done);

// Opens the book with the desktop's default application for EPUB books; the sentence to
// show when there is none or it would not start.
std::expected<void, std::string> open_in_reader(GtkWindow* parent,
                                                const std::filesystem::path& book);

}  // namespace book

}  // namespace quarnel::app::gtk
