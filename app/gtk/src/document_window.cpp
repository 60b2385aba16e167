#include "quarnel/app/document_window.hpp"

#include "quarnel/app/annotation_host.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cmath>

#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/image.h>
#include <gtkmm/shortcutcontroller.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/document_session.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/live_file.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/preview_coordinator.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/shortened_name.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

std::string file_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int swipe_direction(double travel, bool can_go_back, bool can_go_forward) {
  if (std::abs(travel) < kSwipeDistance) return 0;
  // Content follows the fingers: scrolling towards the start brings back what came before.
  if (travel < 0) return can_go_back ? -1 : 0;
  return can_go_forward ? +1 : 0;
}

std::string document_title(const std::vector<core_api::OutlineEntry>& outline,
                           const std::string& path) {
  for (const auto& entry : outline)
    if (entry.level == 1 && !entry.text.empty()) return entry.text;
  return file_name(path);
}

DocumentWindow::DocumentWindow(GtkApplication* app, DocumentWindowServices services,
                               std::string path, DocumentWindowHooks hooks)
    : s_(services), path_(std::move(path)), hooks_(std::move(hooks)) {
  controller_ = std::make_shared<model::PreviewController>(
      model::PreviewController::Services{s_.main, s_.defaults, s_.core, s_.themes, s_.desktop});
  controller_->set_document_path(path_);
  behaviour_ = std::make_unique<model::PreviewBehaviour>(
      model::PreviewBehaviour::Services{*controller_, s_.main, s_.defaults, s_.core});
  preview_ = std::make_unique<PreviewPane>(s_.main, s_.pool, controller_, *behaviour_, s_.reader,
                                           PreviewFiles::of(s_.core, s_.folders));
  behaviour_->focus_web_view = [this] { preview_->widget().grab_focus(); };
  behaviour_->links = s_.links;

  window_ = GTK_WINDOW(adw_application_window_new(app));
  g_object_ref(window_);
  gtk_window_set_default_size(window_, 860, 1000);
  compare_ = std::make_unique<CompareHost>(
      Glib::wrap(window_), CompareHost::Services{s_.core, s_.pool, s_.main, s_.defaults},
      *behaviour_);
  build();
  install_shortcuts();
  install_gestures();
  observe_controller();
  set_title(file_name(path_));

  open_document();
}

DocumentWindow::~DocumentWindow() {
  *alive_ = false;
  notices_.show_access(nullptr);
  access_.reset();
  live_text_.reset();
  live_missing_.reset();
  observers_.clear();
  review_.reset();
  if (model_) model_->close();
  behaviour_->focus_web_view = nullptr;
  compare_.reset();
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_window_destroy(window_);
  preview_.reset();
  behaviour_.reset();
  session_.reset();
  model_.reset();
  controller_->detach();
  g_object_unref(window_);
}

void DocumentWindow::build() {
  GtkWidget* header = adw_header_bar_new();
  window_title_ = adw_window_title_new("", "");
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), window_title_);
  GtkWidget* find_button = gtk_button_new_from_icon_name("edit-find-symbolic");
  gtk_widget_set_tooltip_text(find_button, "Find (Ctrl+F)");
  g_signal_connect_swapped(
      find_button, "clicked",
      G_CALLBACK(+[](gpointer self) { static_cast<DocumentWindow*>(self)->open_find(); }), this);
  adw_header_bar_pack_end(ADW_HEADER_BAR(header), settings_window::primary_menu_button());
  adw_header_bar_pack_end(ADW_HEADER_BAR(header), find_button);
  adw_header_bar_pack_end(ADW_HEADER_BAR(header), GTK_WIDGET(compare_->menu_button().gobj()));
  gtk_box_append(root_.gobj(), header);

  find_revealer_.set_child(find_bar_);
  find_revealer_.set_reveal_child(false);
  root_.append(find_revealer_);
  root_.append(notices_);
  root_.append(compare_->bar());

  overlay_.set_child(preview_->widget());
  overlay_.set_vexpand(true);
  overlay_.add_overlay(zoom_badge_);

  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("dialog-question-symbolic");
  auto* capsule_text = Gtk::make_managed<Gtk::Label>("File not found. Showing the last version.");
  missing_capsule_.append(*symbol);
  missing_capsule_.append(*capsule_text);
  missing_capsule_.add_css_class("osd");
  missing_capsule_.add_css_class("quarnel-missing-capsule");
  missing_capsule_.set_halign(Gtk::Align::CENTER);
  missing_capsule_.set_valign(Gtk::Align::START);
  missing_capsule_.set_margin_top(8);
  missing_capsule_.set_can_target(false);
  missing_capsule_.set_visible(false);
  overlay_.add_overlay(missing_capsule_);

  failure_view_ = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(failure_view_), "Can't display this document");
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(failure_view_), "dialog-warning-symbolic");
  gtk_widget_add_css_class(failure_view_, "background");
  gtk_widget_set_visible(failure_view_, FALSE);
  gtk_overlay_add_overlay(overlay_.gobj(), failure_view_);

  stopped_view_ = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(stopped_view_), "The Preview Stopped");
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(stopped_view_), "dialog-warning-symbolic");
  adw_status_page_set_description(
      ADW_STATUS_PAGE(stopped_view_),
      "This document stopped the preview several times, so it is no longer reloaded. "
      "Try again, or open another document.");
  GtkWidget* retry = gtk_button_new_with_label("Try Again");
  gtk_widget_set_halign(retry, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(retry, "pill");
  g_signal_connect_swapped(retry, "clicked", G_CALLBACK(+[](gpointer self) {
                             static_cast<DocumentWindow*>(self)->retry_preview();
                           }),
                           this);
  adw_status_page_set_child(ADW_STATUS_PAGE(stopped_view_), retry);
  gtk_widget_add_css_class(stopped_view_, "background");
  gtk_widget_set_visible(stopped_view_, FALSE);
  gtk_overlay_add_overlay(overlay_.gobj(), stopped_view_);

  review_paned_.set_start_child(overlay_);
  review_paned_.set_shrink_end_child(false);
  review_paned_.set_vexpand(true);
  root_.append(review_paned_);
  root_.set_size_request(480, 360);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), GTK_WIDGET(root_.gobj()));

  page_bridge::PageFind& find = controller_->find;
  find_bar_.signal_query_changed.connect([this, &find](const std::string& query) {
    if (updating_find_field_) return;
    find.query.set(query);
    behaviour_->schedule_find();
  });
  find_bar_.signal_options_changed.connect([this, &find](const FindOptionsView& o) {
    find.options.set(page_bridge::FindOptions{o.case_sensitive, o.whole_word, o.regex});
    behaviour_->run_find();
  });
  find_bar_.signal_submit.connect([this] { behaviour_->submit_find(); });
  find_bar_.signal_step.connect([this](int direction) {
    if (direction < 0)
      behaviour_->find_previous(1);
    else
      behaviour_->find_next(1);
  });
  find_bar_.signal_close.connect([this] { close_find(); });

  preview_->open_link = [this](const std::string& uri) {
    if (hooks_.open_link) hooks_.open_link(uri);
  };
  preview_->remote_images_blocked = [this](std::int64_t count) {
    notices_.set_remote_images_blocked(count);
  };
  preview_->applied = [this] {
    if (painted_) return;
    painted_ = true;
    if (hooks_.first_paint) hooks_.first_paint();
  };

  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     auto* w = static_cast<DocumentWindow*>(self);
                     if (w->hooks_.closed) w->hooks_.closed();
                     return TRUE;  // the owner destroys the window with this object
                   }),
                   this);
}

void DocumentWindow::observe_controller() {
  model::PreviewController& c = *controller_;
  page_bridge::PageFind& find = c.find;
  observers_.push_back(find.is_visible.subscribe([this, &find] {
    find_revealer_.set_reveal_child(find.is_visible.peek());
    if (!find.is_visible.peek()) find_bar_.set_status({});
  }));
  // The selection or a search hit can give the find state its text; the field shows it.
  auto show_query = [this, &find] {
    find_bar_.set_query(find.query.peek());
    const page_bridge::FindOptions& o = find.options.peek();
    find_bar_.set_options(FindOptionsView{o.case_sensitive, o.whole_word, o.regex});
  };
  observers_.push_back(find.query.subscribe(show_query));
  observers_.push_back(find.options.subscribe(show_query));
  show_query();
  observers_.push_back(find.focus_request.subscribe([this] { find_bar_.focus_field(); }));
  observers_.push_back(find.blur_request.subscribe([this] { preview_->widget().grab_focus(); }));
  observers_.push_back(find.subscribe_status([this, &find] {
    const page_bridge::FindStatus& status = find.status();
    find_bar_.set_status(
        FindStatusView{static_cast<std::uint64_t>(std::max<std::int64_t>(status.count, 0)),
                       static_cast<std::uint64_t>(std::max<std::int64_t>(status.current, 0)),
                       status.error, status.capped});
  }));
  observers_.push_back(
      c.zoom.subscribe([this] { zoom_badge_.zoom_changed(controller_->zoom.peek()); }));
  observers_.push_back(c.preview_stopped.subscribe([this] {
    gtk_widget_set_visible(stopped_view_, controller_->preview_stopped.peek());
    notices_.refresh();
  }));
  notices_.attach(controller_, *behaviour_);
}

void DocumentWindow::install_shortcuts() {
  auto controller = Gtk::ShortcutController::create();
  // Captured before the web view sees the keys, so the page cannot swallow them.
  controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  auto add = [&](guint key, Gdk::ModifierType mods, std::function<void()> run) {
    controller->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(key, mods),
        Gtk::CallbackAction::create([run = std::move(run)](Gtk::Widget&, const Glib::VariantBase&) {
          run();
          return true;
        })));
  };
  const auto ctrl = Gdk::ModifierType::CONTROL_MASK;
  const auto ctrl_shift = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK;
  model::PreviewController& c = *controller_;
  add(GDK_KEY_f, ctrl, [this] { open_find(); });
  add(GDK_KEY_g, ctrl, [this] { behaviour_->find_next(1); });
  add(GDK_KEY_G, ctrl_shift, [this] { behaviour_->find_previous(1); });
  add(GDK_KEY_e, ctrl, [this] { behaviour_->use_selection_for_find(); });
  for (guint key : {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add})
    add(key, ctrl, [&c] { c.zoom_in(); });
  add(GDK_KEY_plus, ctrl_shift, [&c] { c.zoom_in(); });
  for (guint key : {GDK_KEY_minus, GDK_KEY_KP_Subtract}) add(key, ctrl, [&c] { c.zoom_out(); });
  // GTK has no two-finger double tap: Control-0 is the way back to 100%.
  for (guint key : {GDK_KEY_0, GDK_KEY_KP_0}) add(key, ctrl, [&c] { c.reset_zoom(); });
  add(GDK_KEY_r, ctrl, [&c] { c.reload_from_disk(); });
  add(GDK_KEY_bracketleft, ctrl, [this] { behaviour_->go_back(); });
  add(GDK_KEY_bracketright, ctrl, [this] { behaviour_->go_forward(); });
  add(GDK_KEY_Left, Gdk::ModifierType::ALT_MASK, [this] { behaviour_->go_back(); });
  add(GDK_KEY_Right, Gdk::ModifierType::ALT_MASK, [this] { behaviour_->go_forward(); });
  add(GDK_KEY_w, ctrl, [this] { gtk_window_close(window_); });
  gtk_widget_add_controller(GTK_WIDGET(window_),
                            GTK_EVENT_CONTROLLER(g_object_ref(controller->gobj())));
}

void DocumentWindow::install_gestures() {
  auto pinch = Gtk::GestureZoom::create();
  // Captured so the web view's own magnification never sees the pinch.
  pinch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  auto travel = std::make_shared<model::PinchZoom>();
  auto last_scale = std::make_shared<double>(1.0);
  pinch->signal_begin().connect([travel, last_scale](Gdk::EventSequence*) {
    travel->begin();
    *last_scale = 1.0;
  });
  pinch->signal_scale_changed().connect([this, travel, last_scale](double scale) {
    travel->add(scale - *last_scale, *controller_);
    *last_scale = scale;
  });
  gtk_widget_add_controller(GTK_WIDGET(overlay_.gobj()),
                            GTK_EVENT_CONTROLLER(g_object_ref(pinch->gobj())));

  // A two-finger sideways swipe goes back or forward through the reader's jumps; the
  // page scrolls as usual, since the controller never claims the events.
  auto swipe = Gtk::EventControllerScroll::create();
  swipe->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  // Captured: the web view takes the scroll events it is given and would hide them.
  swipe->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  swipe->signal_scroll_begin().connect([this] { swipe_ = SwipeState{}; });
  swipe->signal_scroll().connect(
      [this, raw = swipe.get()](double dx, double dy) {
        // Only a touchpad's continuous scroll is a swipe; a wheel is not.
        if (raw->get_unit() == Gdk::ScrollUnit::SURFACE) swipe_scrolled(dx, dy);
        return false;
      },
      false);
  swipe->signal_scroll_end().connect([this] { swipe_ended(); });
  gtk_widget_add_controller(GTK_WIDGET(overlay_.gobj()),
                            GTK_EVENT_CONTROLLER(g_object_ref(swipe->gobj())));
}

void DocumentWindow::swipe_scrolled(double dx, double dy) {
  if (!swipe_.decided) {
    // The gesture's first movement decides: clearly sideways, nothing of the page's
    // own sideways scrolling under the pointer, and a jump behind or ahead.
    swipe_.decided = true;
    swipe_.tracking = std::abs(dx) > 2 * std::abs(dy) && !preview_->page_takes_sideways() &&
                      (behaviour_->can_go_back() || behaviour_->can_go_forward());
  }
  if (swipe_.tracking) swipe_.travel += dx;
}

void DocumentWindow::swipe_ended() {
  const SwipeState swipe = std::exchange(swipe_, SwipeState{});
  if (!swipe.tracking) return;
  switch (swipe_direction(swipe.travel, behaviour_->can_go_back(), behaviour_->can_go_forward())) {
    case -1:
      behaviour_->go_back();
      break;
    case +1:
      behaviour_->go_forward();
      break;
    default:
      break;
  }
}

void DocumentWindow::present() { gtk_window_present(window_); }

void DocumentWindow::set_title(std::string title) {
  title_ = std::move(title);
  const std::string shown = runtime::shortened_name(title_);
  gtk_window_set_title(window_, shown.c_str());
  adw_window_title_set_title(ADW_WINDOW_TITLE(window_title_), shown.c_str());
}

void DocumentWindow::open_find() {
  behaviour_->show_find();
  find_bar_.focus_field();
}

void DocumentWindow::close_find() { behaviour_->close_find(); }

void DocumentWindow::retry_preview() { controller_->retry_preview(); }

void DocumentWindow::open_document() {
  // The first read goes through the core, which words what cannot be shown (too large,
  // not text); the model's live file follows the file from there.
  std::weak_ptr<bool> alive = alive_;
  core_api::CoreApi* core = &s_.core;
  const std::string path = path_;
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [core, path] {
        return std::make_pair(core->read_document_text(path), FileIdentity::of(path));
      },
      [this,
       alive](std::pair<core_api::CoreResult<std::string>, std::optional<FileIdentity>> read) {
        auto lock = alive.lock();
        if (!lock || !*lock) return;
        if (!read.first) {
          set_failure(read.first.error().message);
          return;
        }
        identity_ = read.second;
        start(std::move(*read.first));
      });
}

void DocumentWindow::start(std::string text) {
  auto controller = controller_;
  session_ = model::DocumentSession::create(
      s_.documents,
      [controller] { return std::static_pointer_cast<model::DocumentPreview>(controller); },
      std::move(text), files::Url::file(path_), s_.history, s_.defaults);
  model_ = session_->model();
  behaviour_->session = session_;
  observe_model();
  if (s_.folders) {
    access_ = std::make_unique<model::DocumentAccess>(
        model::DocumentAccess::Services{s_.main, chooser_, *s_.folders}, model_, *behaviour_);
    notices_.show_access(access_.get());
  }
  review_ = std::make_unique<AnnotationHost>(
      window_, preview_->widget(), controller_, *behaviour_, model_,
      AnnotationHost::Services{s_.core, s_.main, s_.defaults});
  review_paned_.set_end_child(review_->sidebar());
  root_.insert_child_after(review_->update_slot(), notices_);
  model_->follow(files::Url::file(path_));
  watch_live_file();
  model_->render();
}

void DocumentWindow::observe_model() {
  model::DocumentModel& m = *model_;
  observers_.push_back(m.html().subscribe([this] { show_rendering(); }));
  observers_.push_back(m.failure().subscribe([this] { set_failure(model_->failure().peek()); }));
  observers_.push_back(m.outline().subscribe(
      [this] { set_title(document_title(model_->outline().peek(), path_)); }));
  observers_.push_back(m.live().subscribe([this] { watch_live_file(); }));
  observers_.push_back(
      behaviour_->change_baseline_reset.subscribe([this] { model_->reset_baseline(); }));
  observers_.push_back(m.file_url().subscribe([this] {
    if (const auto& url = model_->file_url().peek()) path_ = url->path();
  }));
}

void DocumentWindow::show_rendering() {
  const auto& html = model_->html().peek();
  if (!html) return;
  std::optional<webkit::UnreadRanges> unread;
  if (const auto& u = model_->unread().peek())
    unread = webkit::UnreadRanges{
        u->changes, std::chrono::duration<double>(u->since.time_since_epoch()).count()};
  preview_->show(*html, model_->changes().peek(), unread);
}

void DocumentWindow::watch_live_file() {
  const auto& live = model_->live().peek();
  live_text_.reset();
  live_missing_.reset();
  if (!live) return;
  std::weak_ptr<model::DocumentModel> weak = model_;
  live_text_ = live->text().subscribe([weak] {
    if (auto m = weak.lock()) m->render();
  });
  live_missing_ = live->is_missing().subscribe([this] { missing_changed(); });
  missing_capsule_.set_visible(live->is_missing().peek());
}

void DocumentWindow::missing_changed() {
  const auto& live = model_->live().peek();
  const bool missing = live && live->is_missing().peek();
  missing_capsule_.set_visible(missing);
  if (!missing || !identity_) return;
  // Gone from its name: a rename within the folder is followed to the new name.
  std::weak_ptr<bool> alive = alive_;
  const std::string old_path = path_;
  const FileIdentity identity = *identity_;
  runtime::run_in_background(
      s_.pool, runtime::Priority::utility, s_.main,
      [old_path, identity] { return renamed_within_folder(old_path, identity); },
      [this, alive, old_path](std::optional<std::string> renamed) {
        auto lock = alive.lock();
        if (!lock || !*lock || !renamed || path_ != old_path || !model_->is_missing()) return;
        runtime::log::live_reload.info("following a document renamed to {}",
                                       runtime::log::Private{*renamed});
        model_->follow(files::Url::file(*renamed));
      });
}

void DocumentWindow::set_failure(std::optional<std::string> failure) {
  failure_ = std::move(failure);
  if (failure_) adw_status_page_set_description(ADW_STATUS_PAGE(failure_view_), failure_->c_str());
  gtk_widget_set_visible(failure_view_, failure_.has_value());
}

std::string DocumentWindow::state_json() const {
  const model::PreviewController& c = *controller_;
  nlohmann::json state = {
      {"path", path_},
      {"title", title_},
      {"zoom", c.zoom.peek()},
      {"zoomBadge", zoom_badge_.get_text().raw()},
      {"zoomBadgeShown", zoom_badge_.shown()},
      {"zoomBadgeShows", zoom_badge_.shows()},
      {"findVisible", c.find.is_visible.peek()},
      {"findStatus", c.find.is_visible.peek() ? find_bar_.status_text() : std::string()},
      {"missing", model_ && model_->is_missing()},
      {"failure", failure_ ? nlohmann::json(*failure_) : nlohmann::json(nullptr)},
      {"stopped", c.preview_stopped.peek()},
      {"notice", notices_.last_notice()},
      {"notices", notices_.shown()},
      {"noticeButtons", nlohmann::json::parse(notices_.button_spots_json())},
      {"folderAccess", notices_.folder_access_lines()},
      {"compare", nlohmann::json::parse(compare_->state_json())},
      {"previewSpot", preview_->view_spot()},
      {"contextMenu", preview_->last_context_menu()},
      {"contextMenuRequests", preview_->context_menus()},
      {"focusInPage", gtk_widget_has_focus(GTK_WIDGET(preview_->web_view())) == TRUE},
      {"review", review_ ? nlohmann::json::parse(review_->state_json()) : nlohmann::json(nullptr)},
      {"pageBounds", surface_bounds(*Glib::wrap(GTK_WIDGET(preview_->web_view())))},
  };
  return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
