/*
 * Keeps the sidebar's review lists in step with two sources: the folder's model, followed for the
 * object's whole life, and the document shown, followed from one show_document call to the next.
 * Model changes arrive through model_subs_ and refresh the folder's issues and the what's-new
 * list; the controller's list changes arrive through document_subs_ and refill the changes and the
 * page's issues. User actions go the other way, through hooks into the model, the document or the
 * controller. show_document(nullptr, nullptr, nullptr) must run before the shown behaviour is
 * destroyed, because the views and hooks refer to it directly.
 */
#include "folder_review_tabs.hpp"

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "quarnel/app/changes_sidebar_view.hpp"
#include "quarnel/app/changes_whats_new_view.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/issues_sidebar_view.hpp"
#include "quarnel/app/notes_sidebar_view.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/display_clipboard.hpp"
#include "share_sheet_host.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

// Cuts after the last slash: "docs/a.md" gives "a.md", and a path without a slash comes back
// whole. No path gives an empty string.
std::string file_name_of(const std::optional<std::string>& path) {
  if (!path) return {};
  const auto slash = path->rfind('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

void empty(Gtk::Box& box) {
  while (auto* child = box.get_first_child()) box.remove(*child);
}

}  // namespace

FolderReviewTabs::FolderReviewTabs(std::shared_ptr<model::FolderWindowModel> model,
                                   Services services)
    : model_(std::move(model)),
      s_(services),
      share_(std::make_unique<ShareSheetHost>(
          ShareSheetHost::Services{services.core, services.main, services.defaults})) {
  for (Gtk::Box* box : {&notes_, &changes_, &issues_, &page_issues_}) box->set_vexpand(true);
  // The hooks that open things hold the model weakly, so a view does not keep it alive; once the
  // model is gone they do nothing.
  std::weak_ptr<model::FolderWindowModel> weak = model_;
  FolderIssuesView::Hooks hooks;
  // Writes just the model. The subscription to issues_scope then moves the view, so a scope set
  // elsewhere and one picked here take the same path.
  hooks.scope_changed = [this](FolderIssuesView::Scope scope) {
    model_->issues_scope.set(scope == FolderIssuesView::Scope::folder ? model::IssuesScope::folder
                                                                      : model::IssuesScope::page);
  };
  hooks.open = [weak](const core_api::FileIssues& file, const core_api::CheckIssue& issue) {
    if (auto m = weak.lock())
      m->open(files::Url::file(file.path), std::nullopt, static_cast<std::int64_t>(issue.line),
              model::History::record);
  };
  hooks.copy = clipboard_set_text;
  // The page's issues sit in a box that the folder view is given, so show_document can swap the
  // page's list without touching the folder's.
  folder_issues_ = std::make_unique<FolderIssuesView>(&page_issues_, std::move(hooks));
  folder_issues_->set_vexpand(true);
  folder_issues_->set_has_page(false);
  issues_.append(*folder_issues_);

  // Brings the view to the model's scope, then starts the folder's check if that scope has just
  // put its list on screen.
  auto scope = [this] {
    folder_issues_->show_scope(model_->issues_scope.peek() == model::IssuesScope::folder
                                   ? FolderIssuesView::Scope::folder
                                   : FolderIssuesView::Scope::page);
    refresh_folder_if_shown();
  };
  model_subs_.push_back(model_->issues_scope.subscribe(scope));
  model_subs_.push_back(model_->sidebar_tab.subscribe([this] { refresh_folder_if_shown(); }));
  model_subs_.push_back(
      model_->shared()->revision().subscribe([this] { refresh_folder_if_shown(); }));
  model_subs_.push_back(model_->folder_issues().subscribe(
      [this] { folder_issues_->show_folder(model_->folder_issues().peek()); }));
  // The view is filled by hand once after subscribing, so it starts from what the model holds
  // already.
  folder_issues_->show_folder(model_->folder_issues().peek());
  scope();

  WhatsNewView::Hooks whats_new;
  whats_new.mark_all_seen = [weak] {
    if (auto m = weak.lock()) m->mark_all_seen();
  };
  whats_new.open = [weak](const core_api::ChangedDocument& document) {
    if (auto m = weak.lock()) m->open_whats_new(document);
  };
  whats_new.title_of = [weak](const std::string& path) -> std::optional<std::string> {
    auto m = weak.lock();
    if (!m) return std::nullopt;
    // The changed documents are named relative to the folder, so the folder's path is put in front
    // before the lookup. A path the folder does not list has no title to give.
    auto item = m->shared()->item(files::Url::file(m->shared()->folder().path() + "/" + path));
    if (!item) return std::nullopt;
    return item->title;
  };
  whats_new_ = std::make_unique<WhatsNewView>(std::move(whats_new));
  // The three values have different types; casting them to their common base lets one loop watch
  // them all. Any of them changing redraws the whole list, since show() takes all three together.
  for (const runtime::Trackable* source :
       {static_cast<const runtime::Trackable*>(&model_->whats_new()),
        static_cast<const runtime::Trackable*>(&model_->whats_new_since()),
        static_cast<const runtime::Trackable*>(&model_->whats_new_copy())})
    model_subs_.push_back(source->on_change([this] { show_whats_new(); }));
  show_whats_new();
}

void FolderReviewTabs::show_whats_new() {
  whats_new_->show(model_->whats_new().peek(), model_->whats_new_since().peek(),
                   model_->whats_new_copy().peek());
}

FolderReviewTabs::~FolderReviewTabs() {
  *alive_ = false;
  // Closes the share sheet and drops the document's views while the holders they sit in still
  // exist.
  show_document(nullptr, nullptr, nullptr);
  // Ends the model's callbacks before the folder view goes, as several of them call straight into
  // it.
  model_subs_.clear();
  empty(issues_);
  folder_issues_.reset();
}

// The folder's check runs while its list is on screen: when it comes up, and again for each
// new revision of the folder while it stays up.
void FolderReviewTabs::refresh_folder_if_shown() {
  // Both conditions are needed: the issues tab must be the one shown and its scope the folder.
  // Otherwise a new revision costs no check.
  if (model_->sidebar_tab.peek() == model::SidebarTab::issues &&
      model_->issues_scope.peek() == model::IssuesScope::folder)
    model_->refresh_folder_issues();
}

void FolderReviewTabs::show_document(std::shared_ptr<model::PreviewController> controller,
                                     model::PreviewBehaviour* behaviour,
                                     std::shared_ptr<model::DocumentModel> document) {
  // Comes first, so that a change in the old controller's lists cannot reach refresh_lists while
  // the views are being taken down.
  document_subs_.clear();
  // The sheet speaks for the document it was opened on, whose behaviour may go with it.
  share_->close();
  // The views are owned by the unique_ptr members and merely placed in the holders, so they are
  // taken out of the boxes before they are destroyed.
  empty(notes_);
  empty(changes_);
  empty(page_issues_);
  notes_view_.reset();
  changes_view_.reset();
  issues_view_.reset();
  controller_ = std::move(controller);
  document_ = std::move(document);
  // A document counts as shown when all three parts are there. Clearing both members otherwise
  // keeps the rule that a set controller_ comes with a document and its three views, which
  // refresh_lists relies on.
  if (!controller_ || !behaviour || !document_) {
    controller_.reset();
    document_.reset();
    if (folder_issues_) folder_issues_->set_has_page(false);
    return;
  }
  // Expires when this object is destroyed. The hooks below that use `this` test it first.
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<model::DocumentModel> weak_document = document_;
  std::weak_ptr<model::PreviewController> weak_controller = controller_;
  // Scrolls the page and records the line as the reading position. The controller is held weakly,
  // since a copy of this lambda lives in two of the views.
  auto show_line = [weak_controller](std::int64_t line) {
    if (auto c = weak_controller.lock()) {
      c->call_page(page_bridge::PageCall(page_bridge::PageMethod::scroll_to_line,
                                         {{"line", page_bridge::PageValue(line)}}));
      c->reading_line = line;
    }
  };
  notes_view_ = std::make_unique<NotesSidebarView>(
      *controller_, *behaviour,
      NotesSidebarView::Hooks{[weak_document, weak_controller](model::NoteChange change) {
                                auto d = weak_document.lock();
                                if (!d) return;
                                d->change_note(
                                    std::move(change),
                                    [weak_controller](std::optional<model::NoteChangeError> error) {
                                      // A change that went through needs no word here; a refused
                                      // one is told on the page, if its controller is still there.
                                      if (auto c = weak_controller.lock(); c && error)
                                        c->show_notice(error->description());
                                    });
                              },
                              [this, alive] {
                                if (!alive.expired()) save_instruction();
                              },
                              [this, alive, behaviour] {
                                if (!alive.expired()) open_share_sheet(*behaviour);
                              },
                              {}});
  changes_view_ = std::make_unique<ChangesSidebarView>(
      ChangesSidebarView::Hooks{show_line, [behaviour] { behaviour->mark_as_read(); }});
  issues_view_ = std::make_unique<IssuesSidebarView>(
      s_.main, IssuesSidebarView::Hooks{
                   [show_line](std::uint64_t line) { show_line(static_cast<std::int64_t>(line)); },
                   [weak_document](std::vector<core_api::CheckIssue> list,
                                   std::function<void(std::optional<std::uint32_t>)> done) {
                     // The callback gets its answer on both paths: from the document, or as
                     // nullopt when the document has gone.
                     if (auto d = weak_document.lock())
                       d->add_issue_notes(std::move(list), std::move(done));
                     else
                       done(std::nullopt);
                   },
                   clipboard_set_text,
                   {}});
  for (Gtk::Widget* view : {static_cast<Gtk::Widget*>(notes_view_.get()),
                            static_cast<Gtk::Widget*>(changes_view_.get()),
                            static_cast<Gtk::Widget*>(issues_view_.get())})
    view->set_vexpand(true);
  notes_.append(*notes_view_);
  changes_.append(*changes_view_);
  page_issues_.append(*issues_view_);
  // Lets the folder view offer the page's scope now that there is a page list to show.
  folder_issues_->set_has_page(true);
  document_subs_.push_back(controller_->review_lists_changed.connect([this] { refresh_lists(); }));
  // The signal tells of later changes; this first call shows the lists the controller has already.
  refresh_lists();
}

void FolderReviewTabs::refresh_lists() {
  if (!controller_) return;
  changes_view_->show(controller_->change_list());
  issues_view_->show(controller_->issues(), controller_->issues_check_links(),
                     controller_->can_add_issue_notes(),
                     file_name_of(controller_->document_path()));
}

ShareSheetView* FolderReviewTabs::share_sheet() { return share_->sheet(); }

void FolderReviewTabs::open_share_sheet(model::PreviewBehaviour& behaviour) {
  if (!controller_) return;
  // The root is null while the notes holder is in no window; the sheet is then opened without a
  // parent.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(notes_.gobj()));
  share_->open(root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, *controller_, behaviour);
}

void FolderReviewTabs::save_instruction() {
  if (!controller_ || !document_ || controller_->notes_read_only()) return;
  // Copied now, because the write finishes later. The text recorded as saved is then the one that
  // was written, even if the field has changed in between.
  const std::string instruction = controller_->instruction();
  // The write captures this pointer and the text instead of `this`, so it can finish after the
  // tabs are gone.
  core_api::CoreApi* core = &s_.core;
  std::weak_ptr<model::PreviewController> weak = controller_;
  document_->write_notes<void>(
      [core, instruction](const std::string& document) {
        return core->set_review_instruction(document, instruction);
      },
      [weak, instruction](std::expected<void, model::NotesWriteFailure> written) {
        auto c = weak.lock();
        if (!c) return;
        if (written)
          c->set_saved_instruction(instruction);
        else
          c->show_notice(written.error().description());
      });
}

std::string FolderReviewTabs::state_json() const {
  // With no document the three document views are null, and their entries read as an empty list or
  // 0 instead of being left out.
  nlohmann::json out{
      {"notes_groups", notes_view_ ? notes_view_->shown_groups() : std::vector<std::string>{}},
      {"note_rows", notes_view_ ? notes_view_->note_rows() : 0},
      {"change_rows", changes_view_ ? changes_view_->rows() : 0},
      {"issue_rows", issues_view_ ? issues_view_->rows() : 0},
      {"issues_scope",
       model_->issues_scope.peek() == model::IssuesScope::folder ? "folder" : "page"},
      {"folder_checked", model_->folder_issues().peek().has_value()},
      {"folder_sections", folder_issues_->section_headers()},
      {"share_sheet", share_->sheet() != nullptr},
      {"whats_new", whats_new_->get_visible() ? whats_new_->rows().size() : 0}};
  // Added just while the list is visible; the button's bounds mean nothing for a hidden widget.
  if (whats_new_->get_visible())
    out["whats_new_shown"] = {{"title", whats_new_->title().get_text().raw()},
                              {"footer", whats_new_->footer_lines()},
                              {"mark", surface_bounds(whats_new_->mark_all_seen_button())}};
  // The replace handler turns bytes that are not valid UTF-8 into the replacement character, where
  // the default would throw on such a title or path. The -1 gives one line without indentation.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
