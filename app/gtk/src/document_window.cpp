#include "quarnel/app/document_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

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

// The tab bar of `view`, just above it, once it would show.
void add_tab_bar_when_needed(AdwTabView* view, GParamSpec*, gpointer) {
  if (adw_tab_view_get_n_pages(view) < 2 && !adw_tab_view_get_is_transferring_page(view)) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(add_tab_bar_when_needed),
                                       nullptr);
  AdwTabBar* bar = adw_tab_bar_new();
  adw_tab_bar_set_view(bar, view);
  adw_tab_bar_set_autohide(bar, TRUE);
  gtk_widget_insert_before(GTK_WIDGET(bar), gtk_widget_get_parent(GTK_WIDGET(view)),
                           GTK_WIDGET(view));
}

}  // namespace

DocumentWindow::DocumentWindow(GtkApplication* app, DocumentWindowServices services,
                               std::string path, DocumentWindowHooks hooks,
                               std::shared_ptr<model::DocumentSession> adopted)
    : s_(services), hooks_(std::move(hooks)) {
  if (adopted)
    if (auto own = std::dynamic_pointer_cast<model::PreviewController>(adopted->controller())) {
      controller_ = std::move(own);
      adopted_ = std::move(adopted);
    }
  if (!controller_)
    controller_ = std::make_shared<model::PreviewController>(
        model::PreviewController::Services{s_.main, s_.defaults, s_.core, s_.themes, s_.desktop});
  controller_->set_document_path(path);
  behaviour_ = std::make_unique<model::PreviewBehaviour>(
      model::PreviewBehaviour::Services{*controller_, s_.main, s_.defaults, s_.core});

  window_ = GTK_WINDOW(adw_application_window_new(app));
  g_object_ref(window_);
  gtk_window_set_default_size(window_, 1100, 1000);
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
  add_read_aloud_action(window_, [this] { controller_->toggle_read_aloud(s_.reader); });
  DocumentDetail::install_shortcuts(GTK_WIDGET(window_), [this] { return detail_.get(); });
  install_export_actions(window_, [this] { return detail_.get(); });
  show_title();
  open_document();
}

DocumentWindow::~DocumentWindow() {
  *alive_ = false;
  if (shown_ && session_ && hooks_.session_left) hooks_.session_left(*session_);
  sidebar_wait_ = runtime::Registration();
  observers_.clear();
  sidebar_.reset();
  // The header bar holds the detail's toolbar items: they leave with the window's widgets,
  // before the detail that owns them.
  g_signal_handlers_disconnect_by_data(window_, this);
  title_box_.remove(detail_->pill());
  adw_header_bar_remove(ADW_HEADER_BAR(header_), GTK_WIDGET(detail_->compare_menu().gobj()));
  gtk_window_destroy(window_);
  detail_.reset();
  behaviour_.reset();
  session_.reset();
  controller_->detach();
  g_object_unref(window_);
}

void DocumentWindow::build() {
  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  header_ = adw_header_bar_new();
  window_title_ = adw_window_title_new("", "");
  gtk_box_append(title_box_.gobj(), window_title_);
  title_box_.append(detail_->pill());
  // The pill names the document while it has headings; the plain title stands in otherwise.
  detail_->pill().property_visible().signal_changed().connect([this] { show_title(); });
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), GTK_WIDGET(title_box_.gobj()));
  sidebar_button_.set_icon_name("sidebar-show-symbolic");
  sidebar_button_.set_tooltip_text("Show Sidebar");
  sidebar_button_.signal_toggled().connect([this] {
    if (syncing_) return;
    controller_->column_visibility.set(sidebar_button_.get_active()
                                           ? model::ColumnVisibility::all
                                           : model::ColumnVisibility::detail_only);
  });
  adw_header_bar_pack_start(ADW_HEADER_BAR(header_), GTK_WIDGET(sidebar_button_.gobj()));
  GtkWidget* find_button = gtk_button_new_from_icon_name("edit-find-symbolic");
  gtk_widget_set_tooltip_text(find_button, "Find (Ctrl+F)");
  g_signal_connect_swapped(
      find_button, "clicked",
      G_CALLBACK(+[](gpointer self) { static_cast<DocumentWindow*>(self)->open_find(); }), this);
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), settings_window::primary_menu_button());
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), find_button);
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), GTK_WIDGET(detail_->compare_menu().gobj()));
  gtk_box_append(GTK_BOX(root), header_);

  // The document is the one page of the window's tab view; the bar shows once there are two
  // or while a tab is dragged from another window, and is built then: until then its tabs,
  // scrollers and revealers were styled and measured before the first frame to show nothing.
  tab_view_ = adw_tab_view_new();
  g_signal_connect(tab_view_, "notify::n-pages", G_CALLBACK(add_tab_bar_when_needed), nullptr);
  g_signal_connect(tab_view_, "notify::is-transferring-page", G_CALLBACK(add_tab_bar_when_needed),
                   nullptr);
  gtk_widget_set_vexpand(GTK_WIDGET(tab_view_), TRUE);
  gtk_box_append(GTK_BOX(root), GTK_WIDGET(tab_view_));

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
  AdwTabPage* page = adw_tab_view_append(tab_view_, GTK_WIDGET(page_.gobj()));
  adw_tab_page_set_title(page, detail_->title().c_str());
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), root);

  observers_.push_back(
      controller_->column_visibility.subscribe([this] { show_column_visibility(); }));
  show_column_visibility();

  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     auto* w = static_cast<DocumentWindow*>(self);
                     if (w->hooks_.closed) w->hooks_.closed();
                     return TRUE;  // the owner destroys the window with this object
                   }),
                   this);
  g_signal_connect_swapped(window_, "notify::is-active", G_CALLBACK(+[](gpointer self) {
                             auto* w = static_cast<DocumentWindow*>(self);
                             if (gtk_window_is_active(w->window_) && w->hooks_.activated)
                               w->hooks_.activated();
                           }),
                           this);
  // The window's own keys; the document column's are the detail's.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>w"),
                       gtk_callback_action_new(
                           +[](GtkWidget*, GVariant*, gpointer self) -> gboolean {
                             gtk_window_close(static_cast<DocumentWindow*>(self)->window_);
                             return TRUE;
                           },
                           this, nullptr)));
  // "Jump to Heading…": a document window's jump goes to a heading of its own document.
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control><Shift>o"),
                       gtk_callback_action_new(
                           +[](GtkWidget*, GVariant*, gpointer self) -> gboolean {
                             static_cast<DocumentWindow*>(self)->detail_->open_jump_to_heading();
                             return TRUE;
                           },
                           this, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);
}

void DocumentWindow::show_column_visibility() {
  // Automatic shows both columns: a document window has room for its sidebar.
  const bool shown = controller_->column_visibility.peek() != model::ColumnVisibility::detail_only;
  sidebar_slot_.set_visible(shown);
  syncing_ = true;
  sidebar_button_.set_active(shown);
  syncing_ = false;
}

void DocumentWindow::show_sidebar_tab(model::SidebarTab tab) {
  sidebar_tab_ = tab;
  if (sidebar_) sidebar_->show_tab(tab);
}

void DocumentWindow::show_title() {
  const std::string& title = detail_->title();
  const std::string shown = runtime::shortened_name(title);
  gtk_window_set_title(window_, shown.c_str());
  adw_window_title_set_title(ADW_WINDOW_TITLE(window_title_), shown.c_str());
  gtk_widget_set_visible(window_title_, !detail_->pill().get_visible());
  if (tab_view_)
    if (AdwTabPage* page = adw_tab_view_get_page(tab_view_, GTK_WIDGET(page_.gobj())))
      adw_tab_page_set_title(page, title.c_str());
}

void DocumentWindow::present() { gtk_window_present(window_); }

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
  return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
