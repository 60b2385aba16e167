#include "quarnel/app/annotation_host.hpp"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/annotation_popover_view.hpp"
#include "quarnel/app/changes_sidebar_view.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/gitignore_offer_view.hpp"
#include "quarnel/app/issues_sidebar_view.hpp"
#include "quarnel/app/notes_sidebar_view.hpp"
#include "quarnel/app/notes_update_bar.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/review_notes_watch.hpp"
#include "quarnel/app/share_sheet_view.hpp"
#include "share_sheet_host.hpp"

namespace quarnel::app::gtk {

namespace {

std::string file_name_of(const std::optional<std::string>& path) {
  if (!path) return {};
  const auto slash = path->rfind('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

}  // namespace

AnnotationHost::AnnotationHost(GtkWindow* window, Gtk::Widget& preview,
                               std::shared_ptr<model::PreviewController> controller,
                               model::PreviewBehaviour& behaviour,
                               std::shared_ptr<model::DocumentModel> model, Services services)
    : window_(window),
      preview_(preview),
      c_(std::move(controller)),
      b_(behaviour),
      model_(std::move(model)),
      s_(services) {
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<model::DocumentModel> weak_model = model_;
  auto show_line = [this](std::int64_t line) {
    c_->call_page(page_bridge::PageCall(page_bridge::PageMethod::scroll_to_line,
                                        {{"line", page_bridge::PageValue(line)}}));
    c_->reading_line = line;
  };

  notes_ = std::make_unique<NotesSidebarView>(
      *c_, b_,
      NotesSidebarView::Hooks{[this, alive](model::NoteChange change) {
                                model_->change_note(
                                    std::move(change),
                                    [this, alive](std::optional<model::NoteChangeError> error) {
                                      if (alive.expired()) return;
                                      if (error) c_->show_notice(error->description());
                                      refresh_update_bar();
                                    });
                              },
                              [this] { save_instruction(); },
                              [this] { open_share_sheet(); },
                              {}});
  changes_ = std::make_unique<ChangesSidebarView>(
      ChangesSidebarView::Hooks{show_line, [this] { b_.mark_as_read(); }});
  issues_ = std::make_unique<IssuesSidebarView>(
      s_.main, IssuesSidebarView::Hooks{
                   [show_line](std::uint64_t line) { show_line(static_cast<std::int64_t>(line)); },
                   [weak_model](std::vector<core_api::CheckIssue> list,
                                std::function<void(std::optional<std::uint32_t>)> done) {
                     if (auto m = weak_model.lock())
                       m->add_issue_notes(std::move(list), std::move(done));
                     else
                       done(std::nullopt);
                   },
                   [](const std::string& text) { display_pasteboard().set_string(text); },
                   {}});
  stack_.add(*notes_, "notes", "Notes");
  stack_.add(*changes_, "changes", "Changes");
  stack_.add(*issues_, "issues", "Issues");
  stack_.set_vexpand(true);
  switcher_.set_stack(stack_);
  switcher_.set_halign(Gtk::Align::CENTER);
  switcher_.set_margin(6);
  sidebar_.append(switcher_);
  sidebar_.append(stack_);
  sidebar_.set_size_request(280, -1);
  sidebar_.add_css_class("quarnel-review-sidebar");
  sidebar_.set_visible(c_->column_visibility.peek() == model::ColumnVisibility::all);

  gitignore_ = std::make_unique<GitignoreOfferView>(window_, model_);
  notes_watch_ = std::make_unique<model::ReviewNotesWatch>(model_);
  share_ =
      std::make_unique<ShareSheetHost>(ShareSheetHost::Services{s_.core, s_.main, s_.defaults});

  observers_.push_back(c_->pending_note.subscribe([this] { show_popover(); }));
  observers_.push_back(c_->column_visibility.subscribe([this] {
    sidebar_.set_visible(c_->column_visibility.peek() == model::ColumnVisibility::all);
  }));
  observers_.push_back(c_->review_lists_changed.connect([this] { refresh_lists(); }));
  // The controller's update message has no signal of its own; it changes with a load or write of
  // the notes.
  observers_.push_back(c_->notes.subscribe([this] { refresh_update_bar(); }));
  observers_.push_back(model_->note_save_error().subscribe([this] { refresh_update_bar(); }));
  observers_.push_back(model_->notes_notice().subscribe([this] { refresh_update_bar(); }));
  observers_.push_back(b_.requested_sidebar_tab.subscribe([this] {
    const auto& tab = b_.requested_sidebar_tab.peek();
    if (!tab) return;
    if (*tab == model::SidebarTab::notes)
      show_tab("notes");
    else if (*tab == model::SidebarTab::changes)
      show_tab("changes");
    else if (*tab == model::SidebarTab::issues)
      show_tab("issues");
  }));
  refresh_lists();
  refresh_update_bar();
}

AnnotationHost::~AnnotationHost() {
  *alive_ = false;
  observers_.clear();
  notes_watch_.reset();
  close_popover();
  share_.reset();
  gitignore_.reset();
}

void AnnotationHost::show_tab(const std::string& name) {
  stack_.set_visible_child(name);
  sidebar_.set_visible(true);
}

void AnnotationHost::refresh_lists() {
  changes_->show(c_->change_list());
  issues_->show(c_->issues(), c_->issues_check_links(), c_->can_add_issue_notes(),
                file_name_of(c_->document_path()));
}

void AnnotationHost::refresh_update_bar() {
  std::optional<std::string> wanted;
  if (c_->update_needed() && !c_->update_needed_dismissed()) wanted = c_->update_needed();
  if (wanted == update_shown_) return;
  update_shown_ = wanted;
  while (auto* child = update_slot_.get_first_child()) update_slot_.remove(*child);
  if (!wanted) return;
  std::weak_ptr<bool> alive = alive_;
  auto* bar = Gtk::make_managed<UpdateNeededBar>(
      *wanted,
      [this, alive] {
        if (alive.expired()) return;
        c_->set_update_needed_dismissed(true);
        Glib::signal_idle().connect_once([this, alive] {
          if (!alive.expired()) refresh_update_bar();
        });
      },
      release_page(),
      [window = window_](const std::string& page) {
        gtk_show_uri(window, page.c_str(), GDK_CURRENT_TIME);
      });
  update_slot_.append(*bar);
}

void AnnotationHost::show_popover() {
  const auto& request = c_->pending_note.peek();
  if (!request) {
    close_popover();
    return;
  }
  if (popover_ && popover_->model().request() == *request) return;
  close_popover();
  std::weak_ptr<bool> alive = alive_;
  core_api::CoreApi* core = &s_.core;
  auto* popover = new AnnotationPopoverView(
      *request, [core](core_api::NoteAction action) { return core->note_action_rule(action); },
      [this, alive](core_api::NoteAction action, const std::string& note) {
        if (alive.expired()) return;
        const auto pending = c_->pending_note.peek();
        // The window clears the request, which takes the popover away, then writes the note.
        c_->pending_note.set(std::nullopt);
        if (pending)
          model_->save_note(*pending, action, note, [this, alive](bool) {
            if (!alive.expired()) refresh_update_bar();
          });
      },
      [this, alive] {
        if (!alive.expired()) c_->pending_note.set(std::nullopt);
      });
  popover_ = popover;
  popover->set_parent(preview_);
  const model::NoteRect& r = request->rect;
  Gdk::Rectangle at(static_cast<int>(r.x), static_cast<int>(r.y),
                    std::max(1, static_cast<int>(r.width)),
                    std::max(1, static_cast<int>(r.height)));
  popover->set_pointing_to(at);
  popover->set_position(Gtk::PositionType::BOTTOM);
  popover->popup();
}

void AnnotationHost::close_popover() {
  if (!popover_) return;
  AnnotationPopoverView* popover = std::exchange(popover_, nullptr);
  // Unparented later: the popover may be the one whose key handler is running now.
  popover->silence();
  popover->popdown();
  Glib::signal_idle().connect_once([popover] {
    popover->unparent();
    delete popover;
  });
}

void AnnotationHost::save_instruction() {
  if (c_->notes_read_only()) return;
  const std::string instruction = c_->instruction();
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

ShareSheetView* AnnotationHost::share_sheet() { return share_->sheet(); }

void AnnotationHost::open_share_sheet() { share_->open(window_, *c_, b_); }

std::string AnnotationHost::state_json() const {
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& g : model::note_groups(c_->notes.peek())) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& n : g.notes) ids.push_back(n.id);
    groups.push_back({{"title", g.title}, {"notes", ids}});
  }
  nlohmann::json state = {
      {"popover", popover_ != nullptr},
      {"noteGroups", groups},
      {"notesTabGroups", notes_->shown_groups()},
      {"issueRows", issues_->rows()},
      {"issueNotice", issues_->notice().notice().peek()
                          ? nlohmann::json(*issues_->notice().notice().peek())
                          : nlohmann::json(nullptr)},
      {"changeRows", changes_->rows()},
      {"gitignore", gitignore_->shown()},
      {"shareSheet", share_->sheet() != nullptr},
      {"sidebarTab", stack_.get_visible_child_name().raw()},
      {"sidebarShown", sidebar_.get_visible()},
      {"updateBar", update_bar_shown()},
  };
  return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
