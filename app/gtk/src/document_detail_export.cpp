// The document column's way out of the app: the export sheet and printing.

#include <nlohmann/json.hpp>

#include "quarnel/app/document_detail.hpp"
#include "quarnel/app/export_sheet.hpp"
#include "quarnel/app/report_sheet.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/preset_draft.hpp"
#include "quarnel/app/theme_catalog.hpp"

namespace quarnel::app::gtk {

// Leaves `is_export_presented` true only while this view's own sheet is up. Without a document
// path, or when another owner's sheet already occupies the window, the request is answered at
// once; otherwise the sheet's `finished` handler clears it.
void DocumentDetail::open_export() {
  const auto& path = controller_->document_path();
  // The sheet is over: the request is answered whatever happens below.
  auto answered = [this] { controller_->is_export_presented.set(false); };
  if (!path || path->empty()) return answered();
  // One sheet per window: a second request raises the running one. If that sheet is this view's,
  // the flag stays set until it finishes.
  if (ExportSheet* running = ExportSheet::of(window_)) {
    running->present();
    if (running != export_sheet_.get()) answered();
    return;
  }
  // Null when the themes come from another kind of catalog; the services then carry no library.
  auto* library = dynamic_cast<LibraryThemeCatalog*>(&s_.themes);
  ExportSheetServices services{
      {s_.core, s_.pool, s_.main}, s_.defaults, library ? &library->library() : nullptr};
  ExportSheetInputs in;
  in.document = *path;
  in.markdown = controller_->document_text();
  in.note_count = controller_->notes.peek().size();
  in.notes_path = controller_->notes_path();
  if (s_.folders) {
    // Copied into locals because the sheet calls these closures later, when `path`, a reference
    // into the controller, may hold something else.
    files::FolderAccess* folders = s_.folders;
    const std::string document = *path;
    in.has_folder_access = [folders, document] {
      return folders->cached_folder(files::Url::file(document)).has_value();
    };
    in.grant_access = [this, folders, document](std::function<void()> granted) {
      model::FolderPanel panel;
      // The chooser opens in the document's own folder: for /home/me/notes/a.md that is
      // /home/me/notes.
      panel.start = files::Url::directory(std::filesystem::path(document).parent_path().string());
      panel.prompt = "Grant Access";
      panel.message = "Choose the document's folder or its repository";
      std::weak_ptr<bool> alive = alive_;
      chooser_.choose(
          panel, [alive, folders, granted = std::move(granted)](std::optional<files::Url> folder) {
            // An expired flag and a false one both mean this view is gone. No folder means nothing
            // was chosen, and `granted` runs only if the grant succeeds.
            auto live = alive.lock();
            if (!live || !*live || !folder) return;
            if (folders->grant(*folder)) granted();
          });
    };
  }
  std::weak_ptr<bool> alive = alive_;
  in.finished = [this, alive] {
    // Dropped after the handler that hid it has returned.
    s_.main.post([this, alive] {
      // Checked when the posted task runs, since the view can go between the post and this point.
      auto live = alive.lock();
      if (!live || !*live) return;
      // Reset before the flag changes, so `export_state()` already gives null to whoever reacts to
      // it.
      export_sheet_.reset();
      controller_->is_export_presented.set(false);
    });
  };
  // The sheet shows the failure itself; the bar above the page offers to report it.
  in.on_failure = [this, alive](const std::string& message) {
    auto live = alive.lock();
    if (live && *live && s_.reports) controller_->export_failed(message);
  };
  export_sheet_ = std::make_unique<ExportSheet>(window_, services, std::move(in));
  export_sheet_->present();
}

// Calls `done` straight away with an error if the page has no file. Otherwise the badge shows
// building until the book's callback arrives.
void DocumentDetail::make_book(const std::filesystem::path& folder, book::Done done) {
  const auto& path = controller_->document_path();
  if (!path || path->empty())
    return done(std::unexpected(exports::ebook::BookError{{}, "The page has no file."}));
  exports::shared_presets(s_.core);
  book_badge_.set_building(true);
  std::weak_ptr<bool> alive = alive_;
  book::make_page_book({s_.core, s_.pool, s_.main}, s_.defaults, *path,
                       controller_->document_text(), folder,
                       [this, alive, done = std::move(done)](auto made) mutable {
                         // Only the badge depends on this view. `done` runs even after the view is
                         // gone, so it must not assume the view exists.
                         if (auto live = alive.lock(); live && *live)
                           book_badge_.set_building(false);
                         done(std::move(made));
                       });
}

// Mirrors the controller's offer into the bar; no offer is passed on as nullopt.
void DocumentDetail::show_report_offer() {
  if (!offer_bar_) return;
  const auto& offer = controller_->report_offer.peek();
  offer_bar_->show(offer ? std::optional{std::pair{offer->kind, offer->message}} : std::nullopt);
}

// Follows the controller's `report_sheet` value: a context builds a new sheet in place of the
// previous one, and no context, or no report service, drops it.
void DocumentDetail::show_report_sheet() {
  const auto& context = controller_->report_sheet.peek();
  if (!context || !s_.reports) {
    report_sheet_.reset();
    return;
  }
  support::ReportInputs inputs;
  inputs.kind = context->kind;
  inputs.message = context->message;
  inputs.details = context->details;
  inputs.document_path = controller_->document_path();
  // Text goes into the report only when the document has a path.
  if (controller_->document_path()) inputs.document_text = controller_->document_text();
  inputs.screenshot = controller_->report_screenshot;
  std::weak_ptr<bool> alive = alive_;
  report_sheet_ = std::make_unique<ReportSheet>(ReportSheet::In{
      window_, s_.core, s_.main, s_.pool, *s_.reports, std::move(inputs), [this, alive] {
        // Dropped after the handler that closed it has returned.
        s_.main.post([this, alive] {
          auto live = alive.lock();
          // Only the value is cleared here; the sheet itself is released by the empty-context
          // branch above when this method next runs.
          if (live && *live) controller_->report_sheet.set(std::nullopt);
        });
      }});
  report_sheet_->present();
}

void DocumentDetail::print() { preview_->print(); }

void DocumentDetail::export_image(bool section) { preview_->export_image(section); }

void DocumentDetail::install_print_choices() {
  // The print starts from the reader's saved preset, theme and paper, and reads the
  // reader's presets file like any export.
  preview_->print_choices = [this] {
    // Runs at each call of `print_choices`, not at installation, so choices saved in the meantime
    // count.
    exports::shared_presets(s_.core);
    return exports::saved(s_.defaults);
  };
}

nlohmann::json DocumentDetail::export_state() const {
  // JSON null stands for no sheet; the explicit json value gives both branches one type.
  return export_sheet_ ? export_sheet_->state() : nlohmann::json(nullptr);
}

}  // namespace quarnel::app::gtk
