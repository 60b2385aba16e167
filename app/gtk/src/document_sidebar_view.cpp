/*
 * Shows the document's sidebar: a row of linked toggle buttons over a stack with the outline,
 * changes, notes and issues lists. Data comes from the preview controller: a change in its review
 * lists refills the changes and issues lists and then the titles, while a change in its notes only
 * recomputes the titles. Requests go the other way, from the lists' hooks to the controller, the
 * behaviour or the model. show_tab moves buttons and stack together, with syncing_ set so that the
 * buttons' own signals are not taken for the reader's picks.
 */
#include "quarnel/app/document_sidebar_view.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "quarnel/app/changes_sidebar_view.hpp"
#include "quarnel/app/display_clipboard.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/issues_sidebar_view.hpp"
#include "quarnel/app/notes_sidebar_view.hpp"
#include "quarnel/app/outline_sidebar_view.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/share_sheet_view.hpp"
#include "quarnel/app/sidebar_titles.hpp"
#include "share_sheet_host.hpp"

namespace quarnel::app::gtk {

namespace {

// The order is shared by index with kNames, the views array in the constructor, the titles in
// refresh_titles and the segments. A tab added or moved here has to move in all of them.
constexpr std::array<model::SidebarTab, 4> kTabs{
    model::SidebarTab::outline, model::SidebarTab::changes, model::SidebarTab::notes,
    model::SidebarTab::issues};
// Names of the stack's pages. state() reports the visible one as it stands, and show_tab falls
// back to "outline" by name.
constexpr std::array<const char*, 4> kNames{"outline", "changes", "notes", "issues"};

// "/home/a/notes.md" gives "notes.md" and a bare "notes.md" comes back whole. No path, or one that
// ends in a slash, gives an empty string.
std::string file_name_of(const std::optional<std::string>& path) {
  if (!path) return {};
  const auto slash = path->rfind('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

}  // namespace

DocumentSidebarView::DocumentSidebarView(GtkWindow* window,
                                         std::shared_ptr<model::PreviewController> controller,
                                         model::PreviewBehaviour& behaviour,
                                         std::shared_ptr<model::DocumentModel> model,
                                         Services services)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      c_(std::move(controller)),
      b_(behaviour),
      model_(std::move(model)),
      s_(services) {
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<model::DocumentModel> weak_model = model_;
  std::weak_ptr<model::PreviewController> weak_controller = c_;
  // Shared by the changes and issues lists. It holds the controller weakly, so a call made after
  // the controller has gone does nothing.
  auto show_line = [weak_controller](std::int64_t line) {
    if (auto c = weak_controller.lock()) {
      c->call_page(page_bridge::PageCall(page_bridge::PageMethod::scroll_to_line,
                                         {{"line", page_bridge::PageValue(line)}}));
      c->reading_line = line;
    }
  };

  outline_ = std::make_unique<OutlineSidebarView>(
      OutlineSidebarView::Sources{model_->outline(),
                                  c_->current_section,
                                  b_.outline_level_request,
                                  [this](const std::string& anchor) { b_.jump_to(anchor, true); },
                                  {}});
  notes_ = std::make_unique<NotesSidebarView>(
      *c_, b_,
      NotesSidebarView::Hooks{[weak_model, weak_controller](model::NoteChange change) {
                                auto m = weak_model.lock();
                                if (!m) return;
                                // The error is the model's to report; the list only asks.
                                m->change_note(
                                    std::move(change),
                                    [weak_controller](std::optional<model::NoteChangeError> error) {
                                      // A change that succeeds is silent here; an error becomes a
                                      // notice, provided the controller still exists to show it.
                                      if (auto c = weak_controller.lock(); c && error)
                                        c->show_notice(error->description());
                                    });
                              },
                              [this, alive] {
                                if (!alive.expired()) save_instruction();
                              },
                              [this, alive] {
                                if (!alive.expired()) open_share_sheet();
                              },
                              {}});
  changes_ = std::make_unique<ChangesSidebarView>(
      ChangesSidebarView::Hooks{show_line, [this] { b_.mark_as_read(); }});
  issues_ = std::make_unique<IssuesSidebarView>(
      s_.main, IssuesSidebarView::Hooks{
                   [show_line](std::uint64_t line) { show_line(static_cast<std::int64_t>(line)); },
                   [weak_model](std::vector<core_api::CheckIssue> list,
                                std::function<void(std::optional<std::uint32_t>)> done) {
                     // The caller is answered even when the model has gone, with no count, so it
                     // is not left waiting for done.
                     if (auto m = weak_model.lock())
                       m->add_issue_notes(std::move(list), std::move(done));
                     else
                       done(std::nullopt);
                   },
                   clipboard_set_text,
                   {}});
  share_ =
      std::make_unique<ShareSheetHost>(ShareSheetHost::Services{s_.core, s_.main, s_.defaults});

  // Same order as kTabs. The unique_ptr members own these views; the stack only gets references to
  // them.
  Gtk::Widget* views[] = {outline_.get(), changes_.get(), notes_.get(), issues_.get()};
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    views[i]->set_vexpand(true);
    stack_.add(*views[i], kNames[i]);
    // A segment shrinks to what fits; the full title stays in its tooltip.
    segment_labels_[i].set_ellipsize(Pango::EllipsizeMode::END);
    segments_[i].set_child(segment_labels_[i]);
    segments_[i].set_hexpand(true);
    // Joining the first button's group makes the buttons exclusive: turning one on turns the
    // others off.
    if (i > 0) segments_[i].set_group(segments_[0]);
    // One pick emits toggled twice, from the button going off and the one going on. Only the
    // latter gets past the test, so show_tab and tab_picked run once for a pick.
    segments_[i].signal_toggled().connect([this, i] {
      if (syncing_ || !segments_[i].get_active()) return;
      show_tab(kTabs[i]);
      if (tab_picked) tab_picked(kTabs[i]);
    });
    picker_.append(segments_[i]);
  }
  picker_.add_css_class("linked");
  picker_.set_margin_start(10);
  picker_.set_margin_end(10);
  picker_.set_margin_top(6);
  picker_.set_margin_bottom(6);
  gtk_accessible_update_property(GTK_ACCESSIBLE(picker_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Sidebar", -1);
  stack_.set_vexpand(true);
  append(picker_);
  append(stack_);
  set_size_request(kWidthMin, -1);
  add_css_class("quarnel-document-sidebar");

  // The subscriptions capture this, so they are kept in observers_, which the destructor clears
  // while the members they use still exist.
  observers_.push_back(c_->review_lists_changed.connect([this] { refresh_lists(); }));
  observers_.push_back(c_->notes.subscribe([this] { refresh_titles(); }));
  refresh_lists();
  show_tab(model::SidebarTab::outline);
}

// Ends the observers and the share sheet's host by hand, before the other members are destroyed,
// as both work with the controller and the lists.
DocumentSidebarView::~DocumentSidebarView() {
  *alive_ = false;
  observers_.clear();
  share_.reset();
}

// Selects a tab from code. set_active emits toggled, and syncing_ makes those handlers return at
// once; without it they would call back into this method and report a pick to tab_picked.
void DocumentSidebarView::show_tab(model::SidebarTab tab) {
  tab_ = tab;
  syncing_ = true;
  bool picked = false;
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    const bool on = kTabs[i] == tab;
    picked = picked || on;
    segments_[i].set_active(on);
  }
  // Files and Search are the folder window's: the outline shows and no segment is picked.
  if (!picked)
    for (auto& segment : segments_) segment.set_active(false);
  // A match in the loop above guarantees that find stops inside the array: for notes it gives
  // index 2, and kNames[2] is "notes".
  stack_.set_visible_child(picked ? kNames[static_cast<std::size_t>(
                                        std::find(kTabs.begin(), kTabs.end(), tab) - kTabs.begin())]
                                  : "outline");
  syncing_ = false;
}

std::vector<std::string> DocumentSidebarView::titles() const {
  std::vector<std::string> out;
  for (const auto& label : segment_labels_) out.push_back(label.get_text());
  return out;
}

// Touches only the labels whose text differs and calls titles_changed once at the end, however
// many changed. The document window measures the sidebar again on that call, so an unchanged
// refresh costs no layout.
void DocumentSidebarView::refresh_titles() {
  const std::string titles[] = {
      "Outline", model::changes_tab_title(c_->change_list()),
      model::notes_tab_title(c_->notes.peek()),
      model::issues_title(static_cast<std::int64_t>(c_->issues().size()))};
  bool changed = false;
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    // raw() compares bytes; Glib::ustring's own comparison goes by the locale's collation.
    if (segment_labels_[i].get_text().raw() == titles[i]) continue;
    segment_labels_[i].set_text(titles[i]);
    segments_[i].set_tooltip_text(titles[i]);
    changed = true;
  }
  if (changed && titles_changed) titles_changed();
}

// The titles come last and read the same controller lists, so the counts on the buttons agree with
// the rows below them.
void DocumentSidebarView::refresh_lists() {
  changes_->show(c_->change_list());
  issues_->show(c_->issues(), c_->issues_check_links(), c_->can_add_issue_notes(),
                file_name_of(c_->document_path()));
  refresh_titles();
}

void DocumentSidebarView::save_instruction() {
  if (c_->notes_read_only()) return;
  // One copy serves both the write and the saved mark. Text typed while the write is under way is
  // therefore not marked as saved.
  const std::string instruction = c_->instruction();
  // Captured as a plain pointer, so the core has to outlive the write. The controller is held
  // weakly and may go first.
  core_api::CoreApi* core = &s_.core;
  std::weak_ptr<model::PreviewController> weak = c_;
  model_->write_notes<void>(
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

ShareSheetView* DocumentSidebarView::share_sheet() { return share_->sheet(); }

void DocumentSidebarView::open_share_sheet() { share_->open(window_, *c_, b_); }

// A snapshot that the document window merges into its review record, where a key of the same name
// is overwritten. sidebarTab is read from the stack, so a tab outside kTabs reads as "outline".
// sidebarShown also asks for a mapped widget, since one inside a hidden parent still counts as
// visible by itself.
nlohmann::json DocumentSidebarView::state() const {
  return nlohmann::json{
      {"notesTabGroups", notes_->shown_groups()},
      {"noteRows", notes_->note_rows()},
      {"issueRows", issues_->rows()},
      {"issueNotice", issues_->notice().notice().peek()
                          ? nlohmann::json(*issues_->notice().notice().peek())
                          : nlohmann::json(nullptr)},
      {"changeRows", changes_->rows()},
      {"outlineRows", outline_->visible_rows()},
      {"outlineDrawn", outline_->drawn_rows()},
      {"shareSheet", share_->sheet() != nullptr},
      {"sidebarTab", stack_.get_visible_child_name().raw()},
      {"sidebarShown", get_visible() && get_mapped()},
      {"tabTitles", titles()},
  };
}

}  // namespace quarnel::app::gtk
