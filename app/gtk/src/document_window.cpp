#include "quarnel/app/document_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "document_frame.hpp"
#include "quarnel/app/annotation_host.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/document_sidebar_view.hpp"
#include "quarnel/app/export_actions.hpp"
#include "quarnel/app/markdown_document.hpp"
#include "quarnel/app/read_aloud_bar.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::gtk {

namespace {

core_api::CoreResult<std::string> read_document(core_api::CoreApi& core, const std::string& path);

// A document that never paints (its page broken beyond the failures the window hears of)
// still gets its sidebar after this long.
constexpr auto kSidebarLatest = std::chrono::seconds(5);

}  // namespace

DocumentWindow::DocumentWindow(GtkApplication* app, DocumentWindowServices services,
                               std::string path, DocumentWindowHooks hooks, DocumentWindow* beside,
                               std::shared_ptr<model::DocumentSession> adopted)
    : s_(services), hooks_(std::move(hooks)) {
  if (adopted)
    if (auto own = std::dynamic_pointer_cast<model::PreviewController>(adopted->controller())) {
      controller_ = std::move(own);
      adopted_ = std::move(adopted);
    }
  if (!controller_)
    controller_ = std::make_shared<model::PreviewController>(model::PreviewController::Services{
        s_.main, s_.defaults, s_.core, s_.themes, s_.desktop, in_mirror(s_)});
  controller_->set_document_path(path);
  behaviour_ = std::make_unique<model::PreviewBehaviour>(
      model::PreviewBehaviour::Services{*controller_, s_.main, s_.defaults, s_.core});

  frame_ = beside ? beside->frame_ : std::make_shared<DocumentFrame>(app);
  window_ = frame_->window();
  DocumentDetail::Hooks detail;
  detail.open_link = [this](const std::string& uri) {
    if (hooks_.open_link) hooks_.open_link(uri);
  };
  detail.first_paint = [this] {
    if (hooks_.first_paint) hooks_.first_paint();
    if (session_ && !shown_ && hooks_.session_shown) {
      shown_ = true;
      hooks_.session_shown(session_);
    }
    if (!session_ || sidebar_) return;
    std::weak_ptr<bool> alive = alive_;
    s_.main.post([this, alive] {
      if (auto live = alive.lock(); live && *live) build_sidebar();
    });
  };
  detail.title_changed = [this] { show_title(); };
  detail.show_sidebar_tab = [this](model::SidebarTab tab) { show_sidebar_tab(tab); };
  detail_ =
      std::make_unique<DocumentDetail>(window_, s_, controller_, *behaviour_, std::move(path),
                                       DocumentDetail::Frame::document_window, std::move(detail));
  build();
  frame_->add(*this, beside);
  show_title();
  open_document();
}

void DocumentWindow::toggle_read_aloud() { controller_->toggle_read_aloud(s_.reader); }

DocumentWindow::~DocumentWindow() {
  *alive_ = false;
  if (shown_ && session_ && hooks_.session_left) hooks_.session_left(*session_);
  sidebar_wait_ = runtime::Registration();
  observers_.clear();
  sidebar_.reset();
  // The header bar holds the detail's toolbar items while its tab is selected: they leave the
  // window's widgets, as its page does, before the detail that owns them.
  frame_->remove(*this);
  // The detail's dialogs and hosts know the window: it stays an object (destroyed, with the
  // last tab) until they have gone.
  g_object_ref(window_);
  frame_.reset();
  detail_.reset();
  behaviour_.reset();
  session_.reset();
  controller_->detach();
  g_object_unref(window_);
}

void DocumentWindow::build() {
  // The pill names the document while it has headings; the plain title stands in otherwise.
  detail_->pill().property_visible().signal_changed().connect([this] { show_title(); });
  sidebar_slot_.set_size_request(DocumentSidebarView::kWidthMin, -1);
  page_.set_start_child(sidebar_slot_);
  page_.set_end_child(detail_->widget());
  page_.set_resize_start_child(false);
  page_.set_shrink_start_child(false);
  page_.set_shrink_end_child(false);
  page_.set_position(DocumentSidebarView::kWidthIdeal);
  page_.property_position().signal_changed().connect([this] {
    const int held = std::clamp(page_.get_position(), DocumentSidebarView::kWidthMin,
                                DocumentSidebarView::kWidthMax);
    if (held != page_.get_position()) page_.set_position(held);
  });
  page_.set_size_request(480, 360);
  observers_.push_back(
      controller_->column_visibility.subscribe([this] { show_column_visibility(); }));
  show_column_visibility();
}

void DocumentWindow::show_column_visibility() {
  // Automatic shows both columns: a document window has room for its sidebar.
  const bool shown = controller_->column_visibility.peek() != model::ColumnVisibility::detail_only;
  sidebar_slot_.set_visible(shown);
  if (frame_) frame_->column_changed(*this);
}

void DocumentWindow::show_sidebar_tab(model::SidebarTab tab) {
  sidebar_tab_ = tab;
  if (sidebar_) sidebar_->show_tab(tab);
}

void DocumentWindow::show_title() {
  if (frame_) frame_->title_changed(*this);
}

void DocumentWindow::present() {
  frame_->select(*this);
  gtk_window_present(window_);
}

void DocumentWindow::close() {
  if (hooks_.closed) hooks_.closed();
}

std::size_t DocumentWindow::tabs_in_window() const { return frame_->count(); }

DocumentWindow* DocumentWindow::selected_in_window() const { return frame_->selected(); }

std::vector<DocumentWindow*> DocumentWindow::window_tabs() const { return frame_->in_order(); }

std::function<DocumentWindow*()> DocumentWindow::window_selection() const {
  return [frame = std::weak_ptr<DocumentFrame>(frame_)]() -> DocumentWindow* {
    auto held = frame.lock();
    return held ? held->selected() : nullptr;
  };
}

namespace {

core_api::CoreResult<std::string> read_document(core_api::CoreApi& core, const std::string& path) {
  auto document = docfiles::MarkdownDocument::open(path);
  if (document) return std::move(document->text);
  // A regular file refused for its size gets the core's own words for it; a pipe or a device
  // is never opened a second time.
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error))
    if (auto read = core.read_document_text(path); !read) return read;
  return std::unexpected(
      core_api::CoreError{core_api::CoreErrorKind::io, document.error().message});
}

}  // namespace

void DocumentWindow::open_document() {
  if (adopted_) {
    start_with(std::move(adopted_));
    return;
  }
  // The window's document is read once, as the document file it is; the model's live file
  // follows the file from there.
  std::weak_ptr<bool> alive = alive_;
  core_api::CoreApi* core = &s_.core;
  const std::string path = detail_->path();
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [core, path] { return read_document(*core, path); },
      [this, alive](core_api::CoreResult<std::string> read) {
        auto lock = alive.lock();
        if (!lock || !*lock) return;
        if (!read) {
          detail_->set_failure(read.error().message);
          return;
        }
        start(std::move(*read));
      });
}

void DocumentWindow::start(std::string text) {
  auto controller = controller_;
  start_with(model::DocumentSession::create(
      s_.documents,
      [controller] { return std::static_pointer_cast<model::DocumentPreview>(controller); },
      std::move(text), files::Url::file(detail_->path()), s_.history, s_.defaults));
}

void DocumentWindow::start_with(std::shared_ptr<model::DocumentSession> session) {
  session_ = std::move(session);
  behaviour_->session = session_;
  detail_->start(session_->model());
  // The sidebar waits for the page to show the document: its rows and their layout held the
  // main loop while the page's web process started, and that process waits on the main loop
  // at each step of loading the page. A document that cannot paint gets it at once.
  auto unpainted = [this] {
    if (session_->model()->failure().peek() || controller_->preview_stopped.peek()) build_sidebar();
  };
  observers_.push_back(session_->model()->failure().subscribe(unpainted));
  observers_.push_back(controller_->preview_stopped.subscribe(unpainted));
  unpainted();
  if (!sidebar_)
    sidebar_wait_ = s_.main.schedule_after(kSidebarLatest, [this] { build_sidebar(); });
}

void DocumentWindow::build_sidebar() {
  if (sidebar_ || !session_) return;
  sidebar_ = std::make_unique<DocumentSidebarView>(
      window_, controller_, *behaviour_, session_->model(),
      DocumentSidebarView::Services{s_.core, s_.main, s_.defaults});
  sidebar_->tab_picked = [this](model::SidebarTab tab) { sidebar_tab_ = tab; };
  sidebar_->titles_changed = [this] { fit_sidebar(); };
  sidebar_->show_tab(sidebar_tab_);
  sidebar_->set_vexpand(true);
  sidebar_slot_.append(*sidebar_);
  fit_sidebar();
}

// Wide enough for the tabs' titles as they read now, within the column's limits; a count that
// grows widens the column, one that shrinks leaves the reader's width alone.
void DocumentWindow::fit_sidebar() {
  if (!sidebar_) return;
  int minimum = 0, natural = 0, baseline = 0;
  sidebar_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
  const int wanted =
      std::clamp(natural, DocumentSidebarView::kWidthIdeal, DocumentSidebarView::kWidthMax);
  if (wanted > page_.get_position()) page_.set_position(wanted);
}

std::string DocumentWindow::state_json() const {
  nlohmann::json state = detail_->state();
  // The sidebar's record joins the column's review record, as the window shows both.
  if (sidebar_ && state["review"].is_object()) state["review"].update(sidebar_->state());
  state["sidebarTitles"] = sidebar_ ? sidebar_->titles() : std::vector<std::string>{};
  state["sidebarShown"] = sidebar_slot_.get_visible();
  // The window it shares with its tabs, and what that window's header shows now.
  state["window"] = std::to_string(reinterpret_cast<std::uintptr_t>(window_));
  state["windowTabs"] = frame_->count();
  state["windowPages"] = frame_->pages();
  state["selectedTab"] = frame_->selected() == this;
  const char* shown = gtk_window_get_title(window_);
  state["windowTitle"] = shown ? shown : "";
  int width = 0, height = 0;
  gtk_window_get_default_size(window_, &width, &height);
  state["windowSize"] = {width, height};
  state["maximised"] = gtk_window_is_maximized(window_) != FALSE;
  return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
