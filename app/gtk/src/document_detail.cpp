/*
 * Builds one document's column, the bars, the page with its overlays and the status line, and
 * keeps it in step with the document. The constructor ties the widgets to the controller and the
 * behaviour; start() brings the model later, so code that can run in between tests model_ first.
 * Changes arrive through subscriptions whose handlers read the current value and redraw. Slow file
 * work goes to the pool and comes back on main, where alive_ tells whether the column still
 * exists. Waits, subscriptions and sheets are members, and the destructor ends them in a set
 * order.
 */
#include "quarnel/app/document_detail.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/image.h>
#include <gtkmm/shortcutcontroller.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/annotation_host.hpp"
#include "quarnel/app/bundled_documents.hpp"
#include "quarnel/app/default_viewer_card.hpp"
#include "quarnel/app/welcome_document.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/export_sheet.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/jump_to_heading_view.hpp"
#include "quarnel/app/live_file.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/preview_coordinator.hpp"
#include "quarnel/app/read_aloud_bar.hpp"
#include "quarnel/app/report_sheet.hpp"
#include "quarnel/app/section_path.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

// Gives the text after the last slash: /notes/a.md gives a.md, a name without a slash comes back
// whole, and a path that ends in a slash gives an empty string.
std::string file_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A burst of file changes asks the core for the project status once, this long after the last.
constexpr auto kStatusSettle = std::chrono::milliseconds(400);
// The same kind of wait for the versions offered to compare with, used by
// schedule_compare_targets() once the file has changed on disk.
constexpr auto kCompareSettle = std::chrono::milliseconds(800);

}  // namespace

// Turns the travel of a finished swipe into -1 for back, +1 for forward or 0 for neither. A travel
// of exactly kSwipeDistance already counts. A direction with nowhere to go gives 0 and does not
// fall over to the other one.
int swipe_direction(double travel, bool can_go_back, bool can_go_forward) {
  if (std::abs(travel) < kSwipeDistance) return 0;
  // Content follows the fingers: scrolling towards the start brings back what came before.
  if (travel < 0) return can_go_back ? -1 : 0;
  return can_go_forward ? +1 : 0;
}

// Returns an empty function when there are no mirrors, so a caller has to test it before calling
// it. Otherwise the lambda holds its own copy of services.mirrors and does not refer back to the
// argument.
std::function<bool(const files::Url&)> in_mirror(const DocumentWindowServices& services) {
  if (!services.mirrors) return {};
  return [mirrors = services.mirrors](const files::Url& url) {
    return mirrors->mirror_containing(url).has_value();
  };
}

// Takes the first level 1 heading that has text, and the file name when there is none. An outline
// with an empty level 1, a level 2 "Setup" and a level 1 "Guide" gives "Guide".
std::string document_title(const std::vector<core_api::OutlineEntry>& outline,
                           const std::string& path) {
  for (const auto& entry : outline)
    if (entry.level == 1 && !entry.text.empty()) return entry.text;
  return file_name(path);
}

std::string status_refresh_key(const std::string& path, std::int64_t revision, bool shown) {
  return path + "\n" + std::to_string(revision) + "\n" + (shown ? "true" : "false");
}

// The order of the steps matters. build() places the widgets of preview_ and compare_, so both are
// made before it, and observe_controller() at once fills the find bar and the status line that
// build() has put in place. There is no model yet, so the pill shows the file name until start().
DocumentDetail::DocumentDetail(GtkWindow* window, DocumentWindowServices services,
                               std::shared_ptr<model::PreviewController> controller,
                               model::PreviewBehaviour& behaviour, std::string path, Frame frame,
                               Hooks hooks)
    : s_(services),
      window_(window),
      controller_(std::move(controller)),
      behaviour_(behaviour),
      path_(std::move(path)),
      frame_(frame),
      hooks_(std::move(hooks)) {
  // A folder window's document takes the window's warm view when one is loaded.
  std::shared_ptr<webkit::WarmWebViews> warm;
  if (auto session = behaviour_.session.lock()) warm = session->warm().peek();
  PreviewFiles files = PreviewFiles::of(s_.core, s_.folders);
  files.mirrors = s_.mirrors;
  preview_ = std::make_unique<PreviewPane>(s_.main, s_.pool, s_.core, controller_, behaviour_,
                                           s_.reader, std::move(files), warm.get());
  behaviour_.focus_web_view = [this] { focus_page(); };
  behaviour_.links = s_.links;
  compare_ = std::make_unique<CompareHost>(
      Glib::wrap(window_),
      CompareHost::Services{s_.core, s_.pool, s_.main, s_.defaults, s_.mirror_copy, s_.forge,
                            s_.reviewed, s_.record_review},
      behaviour_);
  SectionPillView::Actions pill;
  pill.back = [this] { behaviour_.go_back(); };
  pill.forward = [this] { behaviour_.go_forward(); };
  pill.jump = [this](const std::string& anchor) { behaviour_.jump_to(anchor, true); };
  pill.rank = [&core = s_.core](const std::vector<std::string>& titles, const std::string& query) {
    return core.rank_headings(titles, query);
  };
  pill_ = std::make_unique<SectionPillView>(std::move(pill));
  build();
  install_gestures();
  observe_controller();
  // The frame asks for the title once the detail exists; only changes are announced.
  title_ = file_name(path_);
  show_pill();
}

// First alive_ turns false for the callbacks that test its value, and the window gets its bars
// back. Then the subscriptions, waits and sheets go, so that nothing calls into a half-destroyed
// column, and the model is closed. The preview goes last: the review host, for one, was built on
// its widget.
DocumentDetail::~DocumentDetail() {
  *alive_ = false;
  // A column closed while presenting would otherwise leave the window without its header, menu and
  // tab bars. This also releases the references held on them.
  hide_chrome(false);
  present_capsule_->stop();
  waiting_step_.reset();
  notices_.show_access(nullptr);
  access_.reset();
  status_wait_ = runtime::Registration();
  live_text_.reset();
  live_missing_.reset();
  live_revision_.reset();
  observers_.clear();
  jump_.reset();
  read_aloud_bar_.reset();
  // An export still running ends with the column: nothing is written.
  export_sheet_.reset();
  report_sheet_.reset();
  // The slot's widget leaves its box before the host that owns it is destroyed; the source bar
  // below follows the same order.
  if (review_) update_slot_.remove(review_->update_slot());
  review_.reset();
  if (model_) model_->close();
  // behaviour_ is held by reference and may live on, so the callback that captured this is taken
  // out of it.
  behaviour_.focus_web_view = nullptr;
  if (source_bar_) bars_.remove(source_bar_->widget());
  source_bar_.reset();
  compare_.reset();
  preview_.reset();
}

// Lays the column out from top to bottom: bars_, then the page with its overlays, then the status
// line. A later overlay is drawn above an earlier one, so the order of the add_overlay calls is
// also the stacking order. failure_view() and stopped_view() rely on it when they put themselves
// in later.
void DocumentDetail::build() {
  find_revealer_.set_child(find_bar_);
  find_revealer_.set_reveal_child(false);
  // The bars above the page sit in one box, so that presenting takes them away at once
  // whatever each shows.
  if (frame_ == Frame::document_window && s_.remote.sources) {
    source_bar_ = std::make_unique<RemoteSourceBarHost>(s_.remote);
    source_bar_->set_place(files::Url::file(path_));
    bars_.append(source_bar_->widget());
  }
  // The Welcome document offers the reader to open Markdown files here from now on.
  if (shell::welcome::is_welcome(path_, shell::bundled_documents::default_folder())) {
    default_viewer_card_ =
        std::make_unique<DefaultViewerCard>(s_.defaults, "studio.quarnel.Studio", "Quarnel Studio");
    bars_.append(*default_viewer_card_);
  }
  bars_.append(find_revealer_);
  bars_.append(notices_);
  bars_.append(update_slot_);
  bars_.append(compare_->bar());
  if (s_.reports) {
    std::weak_ptr<bool> alive = alive_;
    offer_bar_ = std::make_unique<ReportOfferBar>(
        [this, alive] {
          // Both tests are needed: the weak pointer covers a column that is gone, the flag one
          // whose destructor has already begun.
          auto live = alive.lock();
          if (!live || !*live) return;
          if (auto offer = controller_->report_offer.peek()) controller_->review_report(*offer);
        },
        [this, alive] {
          auto live = alive.lock();
          if (live && *live) controller_->report_offer.set(std::nullopt);
        });
    gtk_box_append(GTK_BOX(bars_.gobj()), offer_bar_->widget());
  }
  root_.append(bars_);

  overlay_.set_child(preview_->widget());
  overlay_.set_vexpand(true);
  overlay_.set_hexpand(true);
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
  // The capsule only tells something, so the pointer goes through it to the page beneath.
  missing_capsule_.set_can_target(false);
  missing_capsule_.set_visible(false);
  overlay_.add_overlay(missing_capsule_);

  // The bar needs the concrete ReadAloud. With another kind of reader the cast gives null and no
  // bar is made, so read_aloud_bar_ has to be tested wherever it is used.
  if (auto* reader = dynamic_cast<readaloud::ReadAloud*>(&s_.reader)) {
    read_aloud_bar_ = std::make_unique<ReadAloudBar>(*reader, *controller_, behaviour_);
    overlay_.add_overlay(read_aloud_bar_->widget());
  }
  updates_capsule_.add_css_class("osd");
  updates_capsule_.add_css_class("pill");
  updates_capsule_.add_css_class("quarnel-updates-capsule");
  updates_capsule_.set_halign(Gtk::Align::CENTER);
  updates_capsule_.set_valign(Gtk::Align::END);
  updates_capsule_.set_margin_bottom(14);
  updates_capsule_.set_visible(false);
  updates_capsule_.signal_clicked().connect([this] {
    if (model_) model_->show_waiting_updates();
  });
  overlay_.add_overlay(updates_capsule_);
  overlay_.add_overlay(book_badge_);
  PresentCapsuleView::Actions present;
  present.step = [this](std::int64_t direction) { controller_->present_step(direction); };
  present.jump = [this](const std::string& anchor) { behaviour_.jump_to(anchor, true); };
  present.rank = [&core = s_.core](const std::vector<std::string>& titles,
                                   const std::string& query) {
    return core.rank_headings(titles, query);
  };
  present_capsule_ = std::make_unique<PresentCapsuleView>(s_.main, std::move(present));
  overlay_.add_overlay(*present_capsule_);
  root_.append(overlay_);
  root_.append(status_);
  root_.set_hexpand(true);
  root_.set_vexpand(true);

  page_bridge::PageFind& find = controller_->find;
  find_bar_.signal_query_changed.connect([this, &find](const std::string& query) {
    // show_query() writes the find state into the field. Without this test that write would come
    // back here as if it had been typed, and would schedule another search.
    if (updating_find_field_) return;
    find.query.set(query);
    behaviour_.schedule_find();
  });
  find_bar_.signal_options_changed.connect([this, &find](const FindOptionsView& o) {
    find.options.set(page_bridge::FindOptions{o.case_sensitive, o.whole_word, o.regex});
    // A changed option searches at once, where typing goes through schedule_find().
    behaviour_.run_find();
  });
  find_bar_.signal_submit.connect([this] { behaviour_.submit_find(); });
  find_bar_.signal_step.connect([this](int direction) {
    if (direction < 0)
      behaviour_.find_previous(1);
    else
      behaviour_.find_next(1);
  });
  find_bar_.signal_close.connect([this] { close_find(); });

  preview_->open_link = [this](const std::string& uri) {
    if (hooks_.open_link) hooks_.open_link(uri);
  };
  preview_->remote_images_blocked = [this](std::int64_t count) {
    notices_.set_remote_images_blocked(count);
  };
  preview_->applied = [this] {
    // Only the first call counts. A later one must not move the paint time, take the focus away
    // from where the reader now works, or announce a first paint twice.
    if (painted_) return;
    painted_ = true;
    painted_at_ = g_get_monotonic_time();
    // A document window opens to read: its keys go to the page, not to the header bar's first
    // button. A folder tab leaves the focus where the reader picked the document.
    if (frame_ == Frame::document_window) focus_page();
    if (hooks_.first_paint) hooks_.first_paint();
  };
  compare_->menu_button().set_visible(!path_.empty());
}

// The two pages over the preview when it cannot show the document, each built the first time
// it shows: under what reads aloud, above the rest.
GtkWidget* DocumentDetail::failure_view() {
  if (failure_view_) return failure_view_;
  failure_view_ = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(failure_view_), "Can't display this document");
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(failure_view_), "dialog-warning-symbolic");
  gtk_widget_add_css_class(failure_view_, "background");
  gtk_widget_set_visible(failure_view_, FALSE);
  // Placed straight after the missing-file capsule among the overlay's children. That puts it
  // above the page and the capsule, but below the overlays that were added after them.
  gtk_widget_insert_after(failure_view_, GTK_WIDGET(overlay_.gobj()),
                          GTK_WIDGET(missing_capsule_.gobj()));
  return failure_view_;
}

GtkWidget* DocumentDetail::stopped_view() {
  if (stopped_view_) return stopped_view_;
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
                             static_cast<DocumentDetail*>(self)->retry_preview();
                           }),
                           this);
  adw_status_page_set_child(ADW_STATUS_PAGE(stopped_view_), retry);
  gtk_widget_add_css_class(stopped_view_, "background");
  gtk_widget_set_visible(stopped_view_, FALSE);
  // Both orders of building give the same stack. Built second, this page goes right above the
  // failure page; built first, it sits right after the capsule, and failure_view() later slips in
  // beneath it.
  GtkWidget* below = failure_view_ ? failure_view_ : GTK_WIDGET(missing_capsule_.gobj());
  gtk_widget_insert_after(stopped_view_, GTK_WIDGET(overlay_.gobj()), below);
  return stopped_view_;
}

// Subscribes the widgets to the controller, the find state, the behaviour and the defaults. For
// the find bar and the status line the same code is also called once by hand, so that they start
// from the current values and not only from the next change. Whatever a handler here touches must
// already have been made by build().
void DocumentDetail::observe_controller() {
  model::PreviewController& c = *controller_;
  page_bridge::PageFind& find = c.find;
  install_print_choices();
  observers_.push_back(c.is_export_presented.subscribe([this] {
    if (controller_->is_export_presented.peek()) open_export();
  }));
  observers_.push_back(c.report_offer.subscribe([this] { show_report_offer(); }));
  observers_.push_back(c.report_sheet.subscribe([this] { show_report_sheet(); }));
  auto show_find = [this, &find] {
    const bool visible = find.is_visible.peek();
    // Closed while the reader typed in it: the keys go back to the page, not to whatever
    // around the column takes the focus of a hidden field.
    if (!visible && gtk_widget_get_focus_child(GTK_WIDGET(find_bar_.gobj()))) focus_page();
    if (visible) find_bar_.build();
    find_revealer_.set_reveal_child(visible);
    // Clears the count or error, so that the next opening does not begin with the result of the
    // last search.
    if (!visible) find_bar_.set_status({});
  };
  observers_.push_back(find.is_visible.subscribe(show_find));
  show_find();
  // The selection or a search hit can give the find state its text; the field shows it.
  auto show_query = [this, &find] {
    // Marks the write to the query field as the program's own; the query handler in build()
    // ignores it while this is set.
    updating_find_field_ = true;
    find_bar_.set_query(find.query.peek());
    const page_bridge::FindOptions& o = find.options.peek();
    find_bar_.set_options(FindOptionsView{o.case_sensitive, o.whole_word, o.regex});
    updating_find_field_ = false;
  };
  observers_.push_back(find.query.subscribe(show_query));
  observers_.push_back(find.options.subscribe(show_query));
  show_query();
  observers_.push_back(find.focus_request.subscribe([this] { find_bar_.focus_field(); }));
  observers_.push_back(find.blur_request.subscribe([this] { focus_page(); }));
  observers_.push_back(find.subscribe_status([this, &find] {
    const page_bridge::FindStatus& status = find.status();
    // Negative numbers become 0 before the cast, as -1 turned into an unsigned 64-bit number would
    // show 18446744073709551615 matches.
    find_bar_.set_status(
        FindStatusView{static_cast<std::uint64_t>(std::max<std::int64_t>(status.count, 0)),
                       static_cast<std::uint64_t>(std::max<std::int64_t>(status.current, 0)),
                       status.error, status.capped});
  }));
  observers_.push_back(
      c.zoom.subscribe([this] { zoom_badge_.zoom_changed(controller_->zoom.peek()); }));
  observers_.push_back(c.preview_stopped.subscribe([this] {
    const bool stopped = controller_->preview_stopped.peek();
    // stopped_view() builds the page when there is none, so it is called only to show the page or
    // to hide one that already exists.
    if (stopped || stopped_view_) gtk_widget_set_visible(stopped_view(), stopped);
    notices_.refresh();
  }));
  observers_.push_back(c.current_section.subscribe([this] { show_pill(); }));
  observers_.push_back(behaviour_.back_stack.subscribe([this] { show_pill(); }));
  observers_.push_back(behaviour_.forward_stack.subscribe([this] { show_pill(); }));
  // A tab the document asks for (the outline from its menu, notes from a mark) becomes the
  // window's; the request is taken.
  observers_.push_back(behaviour_.requested_sidebar_tab.subscribe([this] {
    auto& request = behaviour_.requested_sidebar_tab;
    const auto tab = request.peek();
    if (!tab) return;
    // Taken before the hook runs, so that the same tab can be asked for again later. Should
    // setting the empty value call this handler again, it ends at the test above.
    request.set(std::nullopt);
    if (hooks_.show_sidebar_tab) hooks_.show_sidebar_tab(*tab);
  }));
  // A note picked in the page, stepped to or chosen in the list brings the Notes tab
  // forward; clearing the selection leaves the tab alone.
  observers_.push_back(behaviour_.selected_note.subscribe([this] {
    if (behaviour_.selected_note.peek() && hooks_.show_sidebar_tab)
      hooks_.show_sidebar_tab(model::SidebarTab::notes);
  }));
  observers_.push_back(c.is_presenting.subscribe([this] { show_presenting(); }));
  observers_.push_back(s_.defaults.on_change([this](std::string_view key) {
    if (key == settings::defaults::key::status_bar_visible) show_status();
  }));
  notices_.attach(controller_, behaviour_);
  show_status();
}

// Installs one set of shortcuts on the window and asks current() at every key press which document
// they act on. A change of tab therefore needs no new shortcuts, and none of them holds on to a
// DocumentDetail that may be gone by then.
void DocumentDetail::install_shortcuts(GtkWidget* window,
                                       std::function<DocumentDetail*()> current) {
  auto controller = Gtk::ShortcutController::create();
  // Captured before the web view sees the keys, so the page cannot swallow them.
  controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  auto shared = std::make_shared<std::function<DocumentDetail*()>>(std::move(current));
  auto add = [&](guint key, Gdk::ModifierType mods, std::function<void(DocumentDetail&)> run) {
    controller->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(key, mods),
        Gtk::CallbackAction::create(
            [shared, run = std::move(run)](Gtk::Widget&, const Glib::VariantBase&) {
              DocumentDetail* detail = (*shared)();
              // With no document the key counts as unhandled and goes on to the other widgets of
              // the window.
              if (!detail) return false;
              run(*detail);
              return true;
            })));
  };
  const auto ctrl = Gdk::ModifierType::CONTROL_MASK;
  const auto ctrl_shift = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK;
  add(GDK_KEY_f, ctrl, [](DocumentDetail& d) { d.open_find(); });
  add(GDK_KEY_g, ctrl, [](DocumentDetail& d) { d.behaviour_.find_next(1); });
  add(GDK_KEY_G, ctrl_shift, [](DocumentDetail& d) { d.behaviour_.find_previous(1); });
  add(GDK_KEY_e, ctrl, [](DocumentDetail& d) { d.behaviour_.use_selection_for_find(); });
  // On many keyboards plus needs Shift and shares its key with the equals sign, so Control with
  // that key zooms in without Shift too, as does the keypad.
  for (guint key : {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add})
    add(key, ctrl, [](DocumentDetail& d) { d.controller_->zoom_in(); });
  add(GDK_KEY_plus, ctrl_shift, [](DocumentDetail& d) { d.controller_->zoom_in(); });
  for (guint key : {GDK_KEY_minus, GDK_KEY_KP_Subtract})
    add(key, ctrl, [](DocumentDetail& d) { d.controller_->zoom_out(); });
  // GTK has no two-finger double tap: Control-0 is the way back to 100%.
  for (guint key : {GDK_KEY_0, GDK_KEY_KP_0})
    add(key, ctrl, [](DocumentDetail& d) { d.controller_->reset_zoom(); });
  add(GDK_KEY_r, ctrl, [](DocumentDetail& d) { d.reload(); });
  add(GDK_KEY_bracketleft, ctrl, [](DocumentDetail& d) { d.behaviour_.go_back(); });
  add(GDK_KEY_bracketright, ctrl, [](DocumentDetail& d) { d.behaviour_.go_forward(); });
  add(GDK_KEY_Left, Gdk::ModifierType::ALT_MASK, [](DocumentDetail& d) { d.behaviour_.go_back(); });
  add(GDK_KEY_Right, Gdk::ModifierType::ALT_MASK,
      [](DocumentDetail& d) { d.behaviour_.go_forward(); });
  // The widget takes over one reference to the controller. An extra one is made for it here,
  // because the smart pointer gives up its own when this function returns.
  gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(g_object_ref(controller->gobj())));
}

void DocumentDetail::install_gestures() {
  auto pinch = Gtk::GestureZoom::create();
  // Captured so the web view's own magnification never sees the pinch.
  pinch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // Shared pointers, since the begin and the change handler are separate lambdas that must work on
  // the same pinch after this function has returned.
  auto travel = std::make_shared<model::PinchZoom>();
  auto last_scale = std::make_shared<double>(1.0);
  pinch->signal_begin().connect([travel, last_scale](Gdk::EventSequence*) {
    travel->begin();
    *last_scale = 1.0;
  });
  pinch->signal_scale_changed().connect([this, travel, last_scale](double scale) {
    // The gesture reports the scale since the pinch began, while PinchZoom is fed the difference
    // from the last report: scales of 1.1 and then 1.25 add 0.1 and then 0.15. Adding the whole
    // scale each time would count the early movement again and again.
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
  // The handler keeps a plain pointer to its own controller. A counted one would form a circle,
  // the controller owning the handler and the handler the controller, and neither would be freed.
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

void DocumentDetail::swipe_scrolled(double dx, double dy) {
  if (!swipe_.decided) {
    // The gesture's first movement decides: clearly sideways, nothing of the page's
    // own sideways scrolling under the pointer, and a jump behind or ahead.
    swipe_.decided = true;
    // Sideways means more than twice as far across as down: dx 9 with dy 4 counts, since 9 is more
    // than 8, and dx 8 with dy 4 does not. The verdict holds until the gesture ends, so a scroll
    // that starts downwards and then drifts to the side does not become a swipe.
    swipe_.tracking = std::abs(dx) > 2 * std::abs(dy) && !preview_->page_takes_sideways() &&
                      (behaviour_.can_go_back() || behaviour_.can_go_forward());
  }
  if (swipe_.tracking) swipe_.travel += dx;
}

void DocumentDetail::swipe_ended() {
  // Taken out and reset in one step, so the next gesture starts clean even when this one is
  // dropped by the test below.
  const SwipeState swipe = std::exchange(swipe_, SwipeState{});
  if (!swipe.tracking) return;
  // Whether there is somewhere to go is asked again here, since the stacks may have changed after
  // the first movement was judged.
  switch (swipe_direction(swipe.travel, behaviour_.can_go_back(), behaviour_.can_go_forward())) {
    case -1:
      behaviour_.go_back();
      break;
    case +1:
      behaviour_.go_forward();
      break;
    default:
      break;
  }
}

void DocumentDetail::focus_page() { preview_->widget().grab_focus(); }

// Compares first, because the outline handler calls this on each change of the outline. An edit
// that leaves the title alone then neither redraws the pill nor calls title_changed.
void DocumentDetail::set_title(std::string title) {
  if (title == title_) return;
  title_ = std::move(title);
  show_pill();
  if (hooks_.title_changed) hooks_.title_changed();
}

bool DocumentDetail::has_outline() const { return model_ && !model_->outline().peek().empty(); }

void DocumentDetail::show_pill() {
  // Without a model there is no outline, so the pill shows the title alone with nothing to go back
  // or forward to. The present capsule is left as it is.
  if (!model_) {
    pill_->show_state({}, std::nullopt, title_, false, false);
    return;
  }
  pill_->show_state(model_->outline().peek(), controller_->current_section.peek(), title_,
                    behaviour_.can_go_back(), behaviour_.can_go_forward());
  // Presenting names the document by its headings only, never by its file.
  present_capsule_->show_state(model_->outline().peek(), controller_->current_section.peek(),
                               model::section_path::title(model_->outline().peek(), std::nullopt));
}

// Runs both when presenting begins and when it ends. The model is told first, since
// show_waiting_updates() at the end reads its count from the model. show_pill() fills the capsule
// that has just been started, and show_status() tests is_presenting itself to hide or bring back
// the status line.
void DocumentDetail::show_presenting() {
  const bool on = controller_->is_presenting.peek();
  if (model_) model_->set_presenting(on);
  // The bars above the page go with the window's own; the controller closed the find bar.
  bars_.set_visible(!on);
  hide_chrome(on);
  if (on)
    present_capsule_->start(window_);
  else
    present_capsule_->stop();
  show_pill();
  show_status();
  show_waiting_updates();
}

// Reads the count afresh, with 0 when there is no model, and keeps it in updates_waiting_. The
// frozen handler in observe_model() later looks there to see whether text had been held back.
void DocumentDetail::show_waiting_updates() {
  const std::int64_t waiting = model_ ? model_->updates_waiting() : 0;
  updates_waiting_ = waiting;
  updates_capsule_.set_visible(waiting >= 1);
  if (waiting >= 1)
    updates_capsule_.set_label(waiting == 1
                                   ? std::string("1 update waiting \u00B7 Show")
                                   : std::to_string(waiting) + " updates waiting \u00B7 Show");
  // Clear of the updates capsule, which is taller here than the buttons in it.
  present_capsule_->set_bottom_inset(waiting >= 1 ? 56 : 0);
}

// The header bar, the menu bar and the tab bar of the window, wherever the frame put them
// beside this column's ancestors.
void DocumentDetail::hide_chrome(bool hidden) {
  if (!hidden) {
    for (GtkWidget* w : hidden_chrome_) {
      gtk_widget_set_visible(w, TRUE);
      g_object_unref(w);
    }
    hidden_chrome_.clear();
    return;
  }
  if (!hidden_chrome_.empty()) return;
  // Climbs from the column to the top and looks at the direct children of each ancestor. A bar
  // nested deeper inside a neighbour is therefore not found; a frame has to keep its bars at one
  // of these levels to have them hidden.
  for (GtkWidget* up = gtk_widget_get_parent(GTK_WIDGET(root_.gobj())); up;
       up = gtk_widget_get_parent(up))
    for (GtkWidget* c = gtk_widget_get_first_child(up); c; c = gtk_widget_get_next_sibling(c))
      if ((ADW_IS_HEADER_BAR(c) || GTK_IS_POPOVER_MENU_BAR(c) || ADW_IS_TAB_BAR(c)) &&
          gtk_widget_get_visible(c)) {
        // Only bars that are visible now are taken, so the way back does not show one that was
        // hidden for another reason. The reference added below keeps the pointer valid if the
        // frame removes the bar in the meantime.
        gtk_widget_set_visible(c, FALSE);
        hidden_chrome_.push_back(GTK_WIDGET(g_object_ref(c)));
      }
}

void DocumentDetail::open_find() {
  behaviour_.show_find();
  // The is_visible handler builds and reveals the bar, so the focus is asked for only after
  // show_find().
  find_bar_.focus_field();
}

void DocumentDetail::close_find() { behaviour_.close_find(); }

void DocumentDetail::retry_preview() { controller_->retry_preview(); }

// One sheet at a time: while one exists it is brought forward. A new sheet gets a copy of the
// outline as it stands, so headings that change while it is open do not reach its list. Without a
// model the list is empty.
void DocumentDetail::open_jump_to_heading() {
  if (jump_) {
    jump_->present();
    return;
  }
  Gtk::Window* parent = Glib::wrap(window_);
  if (!parent) return;
  std::weak_ptr<bool> alive = alive_;
  jump_ = std::make_unique<JumpToHeadingView>(
      *parent, model_ ? model_->outline().peek() : std::vector<core_api::OutlineEntry>{},
      [&core = s_.core](const std::vector<std::string>& titles, const std::string& query) {
        return core.rank_headings(titles, query);
      },
      [this, alive](const std::string& id) {
        if (!alive.expired()) behaviour_.jump_to(id, true);
      },
      [this, alive] {
        // Dropped once the sheet's own handler has returned.
        Glib::signal_idle().connect_once([this, alive] {
          if (!alive.expired()) jump_.reset();
        });
      });
  jump_->present();
}

// Gives the column its model; with a null one the column stays as it was built. The subscriptions
// come before follow() and render(), so that the first address, text and page find their handlers
// in place.
void DocumentDetail::start(std::shared_ptr<model::DocumentModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  observe_model();
  if (s_.folders) {
    access_ = std::make_unique<model::DocumentAccess>(
        model::DocumentAccess::Services{s_.main, chooser_, *s_.folders}, model_, behaviour_);
    notices_.show_access(access_.get());
    if (s_.steps) {
      // A step parked for access shows the documents bar; its grant runs the step again, and
      // "Not Now" forgets it.
      auto show_waiting = [this] {
        access_->waiting_step.set(s_.steps->waiting_document(*controller_));
      };
      waiting_step_ = s_.steps->waiting_changed().subscribe(show_waiting);
      show_waiting();
      access_->step_granted = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        // The answer to the step can come later than the grant, so it gets a weak pointer of its
        // own and is tested again.
        std::weak_ptr<bool> still = alive_;
        s_.steps->access_granted(step_origin(), [this, still](model::StepResult result) {
          if (!still.expired()) show_step_result(result);
        });
      };
      access_->step_cancelled = [this] { s_.steps->cancel(*controller_); };
    }
  }
  review_ =
      std::make_unique<AnnotationHost>(window_, preview_->widget(), controller_, behaviour_, model_,
                                       AnnotationHost::Services{s_.core, s_.main, s_.defaults});
  update_slot_.append(review_->update_slot());
  model_->follow(files::Url::file(path_));
  // These two are called by hand for the files present now. The handlers in observe_model() call
  // them again when the model exchanges its live file or its data files.
  watch_live_file();
  watch_data_files();
  model_->render();
  show_status();
  show_pill();
  // The file's identity, to find it again when it is renamed within its folder.
  std::weak_ptr<bool> alive = alive_;
  // Copied for the pool, as path_ belongs to main and may change while the file is being looked
  // at.
  const std::string path = path_;
  runtime::run_in_background(
      s_.pool, runtime::Priority::utility, s_.main, [path] { return FileIdentity::of(path); },
      [this, alive](std::optional<FileIdentity> identity) {
        if (!alive.expired() && !identity_) identity_ = identity;
      });
}

// Connects the model's values to the methods that show them. The handlers use model_ without a
// test, which holds because start() sets it before it calls this and no method here clears it
// afterwards.
void DocumentDetail::observe_model() {
  model::DocumentModel& m = *model_;
  observers_.push_back(m.html().subscribe([this] { show_rendering(); }));
  observers_.push_back(m.failure().subscribe([this] { set_failure(model_->failure().peek()); }));
  observers_.push_back(m.outline().subscribe([this] {
    set_title(document_title(model_->outline().peek(), path_));
    show_pill();
  }));
  observers_.push_back(m.live().subscribe([this] { watch_live_file(); }));
  observers_.push_back(m.data_files().subscribe([this] { watch_data_files(); }));
  observers_.push_back(
      behaviour_.change_baseline_reset.subscribe([this] { model_->reset_baseline(); }));
  observers_.push_back(m.file_url().subscribe([this] {
    const auto& url = model_->file_url().peek();
    // start() follows path_ itself, so that address ends here and only a different one goes on.
    // path_ is set before the calls below because the title, the status key and the compare key
    // are all built from it.
    if (!url || url->path() == path_) return;
    path_ = url->path();
    if (source_bar_) source_bar_->set_place(files::Url::file(path_));
    set_title(document_title(model_->outline().peek(), path_));
    // The title is often a heading, which a rename leaves alone, and set_title() then says
    // nothing. This call tells the window in that case too, as the path has changed.
    if (hooks_.title_changed) hooks_.title_changed();
    schedule_status();
    schedule_compare_targets();
  }));
  observers_.push_back(m.words().subscribe([this] { show_status(); }));
  // Held-back text let go (Show, or presenting ended): the page takes the latest.
  observers_.push_back(m.frozen().subscribe([this] {
    // Read before show_waiting_updates() replaces the number. After 3 held updates this is true
    // and the page is rendered again; after 0 the page already has the latest text and is left
    // alone.
    const bool held = updates_waiting_ > 0;
    show_waiting_updates();
    if (held) model_->render();
  }));
  observers_.push_back(m.status().subscribe([this] { show_status(); }));
}

void DocumentDetail::show_rendering() {
  const auto& html = model_->html().peek();
  // Before the first rendering there is nothing to show, and the preview keeps what it has.
  if (!html) return;
  // Stays empty when the model has no unread state. Otherwise the time goes along as seconds since
  // the clock's epoch with the fraction kept, so 1500 milliseconds become 1.5.
  std::optional<webkit::UnreadRanges> unread;
  if (const auto& u = model_->unread().peek())
    unread = webkit::UnreadRanges{
        u->changes, std::chrono::duration<double>(u->since.time_since_epoch()).count()};
  preview_->show(*html, model_->changes().peek(), unread);
}

void DocumentDetail::show_status() {
  // A setting that was never stored counts as shown. Presenting hides the line here without
  // changing the setting, and schedule_status() looks at the setting alone, so the status stays up
  // to date for when presenting ends.
  const bool shown = s_.defaults.bool_for_key(settings::defaults::key::status_bar_visible, true) &&
                     !controller_->is_presenting.peek();
  status_.set_visible(shown);
  if (model_) status_.show_status(model_->words().peek(), model_->status().peek());
  schedule_status();
}

// The key is the file, its revision and whether the bar shows: a new key starts the wait
// again, so a burst of changes refreshes once, a little after the last; switched off, nothing
// is asked.
void DocumentDetail::schedule_status() {
  if (!model_) return;
  const auto& live = model_->live().peek();
  const bool shown = s_.defaults.bool_for_key(settings::defaults::key::status_bar_visible, true);
  std::string key = status_refresh_key(path_, live ? live->revision().peek() : 0, shown);
  if (key == status_key_) return;
  status_key_ = std::move(key);
  // Drops the pending wait before the test below, so that switching the bar off also cancels a
  // refresh already on its way. Changes at 0, 100 and 250 ms end in a single refresh at 650 ms.
  status_wait_ = runtime::Registration();
  if (!shown) return;
  status_wait_ = s_.main.schedule_after(kStatusSettle, [this] {
    ++status_refreshes_;
    if (model_) model_->refresh_status();
  });
}

// Runs at the start and again when the model exchanges its live file. The old subscriptions go
// first, so that the earlier file can no longer cause a rendering or a refresh; without a live
// file the column then watches nothing.
void DocumentDetail::watch_live_file() {
  const auto& live = model_->live().peek();
  live_text_.reset();
  live_missing_.reset();
  live_revision_.reset();
  if (!live) return;
  // Held weakly, as a strong pointer inside the subscription would keep the model alive for as
  // long as the subscription lasts.
  std::weak_ptr<model::DocumentModel> weak = model_;
  live_text_ = live->text().subscribe([weak] {
    if (auto m = weak.lock()) m->render();
  });
  live_missing_ = live->is_missing().subscribe([this] { missing_changed(); });
  live_revision_ = live->revision().subscribe([this] {
    schedule_status();
    schedule_compare_targets();
    show_waiting_updates();
  });
  // The handler above deals with changes, so the present state is read once here: a file that was
  // already missing shows the capsule at once.
  missing_capsule_.set_visible(live->is_missing().peek());
  schedule_status();
  schedule_compare_targets();
}

// Offered versions are gathered at once for a newly shown file, and a little after the last
// of a burst of changes on disk, so a save storm asks git once.
void DocumentDetail::schedule_compare_targets() {
  if (!model_) return;
  const auto& live = model_->live().peek();
  const std::int64_t revision = live ? live->revision().peek() : 0;
  std::string key = path_ + "\n" + std::to_string(revision);
  if (key == compare_key_) return;
  compare_key_ = std::move(key);
  // Needed on the immediate path as well, where a wait left from the file shown before would
  // refresh a second time.
  compare_wait_ = runtime::Registration();
  auto refresh = [this] {
    ++compare_refreshes_;
    behaviour_.refresh_compare_targets();
  };
  // Without a live file, or at revision 0, the refresh is immediate. Later revisions at 0, 300 and
  // 900 ms end in one refresh at 1700 ms, because each of them drops the wait before it.
  if (live && revision > 0)
    compare_wait_ = s_.main.schedule_after(kCompareSettle, refresh);
  else
    refresh();
}

// Charts read their data files themselves; the page only needs telling that one changed.
// The first sum is where counting starts, so opening draws nothing twice.
void DocumentDetail::watch_data_files() {
  // The set of files may have changed, so the subscriptions are all made anew. The sum is kept, so
  // that a new set with another total still has the charts drawn again.
  data_revisions_.clear();
  if (!model_) return;
  auto changed = [this] {
    std::int64_t sum = 0;
    for (const auto& [name, file] : model_->data_files().peek())
      if (file) sum += file->revision().peek();
    const bool first = !data_revision_sum_;
    // Files at revisions 2 and 3 start the sum at 5. When the first goes to 3 the sum is 6 and the
    // charts are refreshed once; a call that finds 6 again does nothing.
    if (!first && sum == *data_revision_sum_) return;
    data_revision_sum_ = sum;
    if (first) return;
    ++chart_refreshes_;
    controller_->refresh_charts();
  };
  for (const auto& [name, file] : model_->data_files().peek())
    if (file) data_revisions_.push_back(file->revision().subscribe(changed));
  // On the first watch this only records the starting sum. On a later one it compares the new set
  // of files with the last sum.
  changed();
}

void DocumentDetail::missing_changed() {
  const auto& live = model_->live().peek();
  const bool missing = live && live->is_missing().peek();
  missing_capsule_.set_visible(missing);
  // A file that is back only needs the capsule gone. Without an identity, which start() looks up
  // on the pool and may not have yet, a renamed file could not be told from the others in the
  // folder.
  if (!missing || !identity_) return;
  // Gone from its name: a rename within the folder is followed to the new name.
  std::weak_ptr<bool> alive = alive_;
  const std::string old_path = path_;
  const FileIdentity identity = *identity_;
  runtime::run_in_background(
      s_.pool, runtime::Priority::utility, s_.main,
      [old_path, identity] { return renamed_within_folder(old_path, identity); },
      [this, alive, old_path](std::optional<std::string> renamed) {
        // Things can move on while the pool searches: the column may be gone, it may already
        // follow another path, or the file may be back under its old name. In each case the result
        // is dropped.
        if (alive.expired() || !renamed || path_ != old_path || !model_->is_missing()) return;
        runtime::log::live_reload.info("following a document renamed to {}",
                                       runtime::log::Private{*renamed});
        // path_ is not set here. The model's file_url handler does that, together with the title,
        // the source bar and the two refreshes.
        model_->follow(files::Url::file(*renamed));
      });
}

void DocumentDetail::set_failure(std::optional<std::string> failure) {
  failure_ = std::move(failure);
  // With no failure and no page built there is nothing to hide, and failure_view() below would
  // build a page for nothing.
  if (!failure_ && !failure_view_) return;
  // Only a present failure changes the text; when it is cleared, the page is hidden with its old
  // text still in it.
  if (failure_) adw_status_page_set_description(ADW_STATUS_PAGE(failure_view()), failure_->c_str());
  gtk_widget_set_visible(failure_view(), failure_.has_value());
}

// Gathers what a step has to know about the place it starts from. The section is handed over as a
// function, so it is read at the moment it is asked for and not now. That function holds the
// controller weakly and gives no section once the document is gone.
model::DocumentSteps::From DocumentDetail::step_origin() const {
  model::DocumentSteps::From from;
  from.controller = controller_;
  from.navigator = behaviour_.navigator;
  from.document_path = controller_->document_path();
  from.current_section = [controller = std::weak_ptr<model::PreviewController>(controller_)] {
    auto c = controller.lock();
    return c ? c->current_section.peek() : std::nullopt;
  };
  from.origin = behaviour_.origin;
  // A document window gives way to its neighbour; a folder tab steps inside its own window.
  if (frame_ == Frame::document_window) from.window = reinterpret_cast<std::uintptr_t>(window_);
  return from;
}

void DocumentDetail::show_step_result(const model::StepResult& result) {
  if (auto message = result.message()) controller_->key_message(*message);
}

void DocumentDetail::step_document(std::int64_t count) {
  // Without the steps service the key still gets an answer, a message in the page, and the press
  // does not seem lost.
  if (!s_.steps) {
    controller_->key_message(std::string(page_bridge::KeyCommands::kUnavailableMessage));
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  s_.steps->step(step_origin(), count, std::nullopt, [this, alive](model::StepResult result) {
    if (!alive.expired()) show_step_result(result);
  });
}

void DocumentDetail::reload() {
  // A file that is the local copy of a remote source is refreshed through that source. Any other
  // file, and every file in a window without remote sources, is read from disk again.
  if (s_.remote.sources)
    if (auto copy = s_.remote.sources->mirror_for(files::Url::file(path_)))
      return s_.remote.sources->refresh(*copy);
  controller_->reload_from_disk();
}

// Collects the column's state as JSON from the widgets and values as they are now. Parts that may
// not exist, such as a bar that was not made, the review host or the model before start(), are
// tested and give null, false or 0, so the keys stay the same whatever is present.
nlohmann::json DocumentDetail::state() const {
  const model::PreviewController& c = *controller_;
  // Where the page's top left corner lies in its window's surface, for pointer events aimed
  // at what the page reports in its own coordinates.
  nlohmann::json origin = nullptr;
  GtkWidget* web = GTK_WIDGET(preview_->web_view());
  // A web view that is in no window has no native widget, and the origin stays null.
  if (GtkNative* native = web ? gtk_widget_get_native(web) : nullptr) {
    graphene_point_t at = GRAPHENE_POINT_INIT(0, 0), out;
    double dx = 0, dy = 0;
    // The point below is measured from the native widget, which may itself lie inside its surface,
    // for example within a shadow. The transform adds that offset: a corner at 12, 47 with a
    // transform of 14, 14 gives 26, 61.
    gtk_native_get_surface_transform(native, &dx, &dy);
    if (gtk_widget_compute_point(web, GTK_WIDGET(native), &at, &out))
      origin = {{"x", out.x + dx}, {"y", out.y + dy}};
  }
  return nlohmann::json{
      {"frame", frame_ == Frame::document_window ? "document" : "folder"},
      {"source_bar", source_bar_ && source_bar_->mirror()
                         ? nlohmann::json::parse(source_bar_->bar().state_json())
                         : nlohmann::json(nullptr)},
      {"path", path_},
      {"title", title_},
      {"zoom", c.zoom.peek()},
      {"section", c.current_section.peek() ? nlohmann::json(*c.current_section.peek())
                                           : nlohmann::json(nullptr)},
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
      {"readAloudBar", read_aloud_bar_ ? read_aloud_bar_->state() : nlohmann::json(nullptr)},
      {"previewSpot", preview_->view_spot()},
      {"compareMenu",
       compare_->menu_button().get_visible() && compare_->menu_button().get_mapped()},
      {"pill", pill_->get_visible() && pill_->get_mapped()},
      {"statusBar", status_.get_visible() && status_.get_mapped()},
      {"presenting", c.is_presenting.peek()},
      {"defaultViewerCard",
       default_viewer_card_ ? default_viewer_card_->state() : nlohmann::json(nullptr)},
      {"presentCapsule", present_capsule_->state()},
      {"updatesCapsule", updates_capsule_.get_visible()
                             ? nlohmann::json(updates_capsule_.get_label().raw())
                             : nlohmann::json(nullptr)},
      {"updatesCapsuleBounds", surface_bounds(updates_capsule_)},
      {"chromeHidden", !hidden_chrome_.empty()},
      {"statusRefreshes", status_refreshes_},
      {"compareRefreshes", compare_refreshes_},
      {"chartRefreshes", chart_refreshes_},
      {"paintedAt", painted_at_},
      {"adopted", preview_->adopted()},
      {"waitingStep", s_.steps ? nlohmann::json(s_.steps->waiting_step(*controller_).value_or(0))
                               : nlohmann::json(0)},
      {"exportSheet", export_state()},
      {"reportOffer",
       [&] {
         const auto& offer = controller_->report_offer.peek();
         return offer ? nlohmann::json{{"id", offer->id},
                                       {"kind", offer->kind},
                                       {"message", offer->message}}
                      : nlohmann::json(nullptr);
       }()},
      {"reportOfferBar", offer_bar_ ? offer_bar_->state() : nlohmann::json(nullptr)},
      {"reportSheet", report_sheet_ ? report_sheet_->state() : nlohmann::json(nullptr)},
      {"contextMenu", preview_->last_context_menu()},
      {"contextMenuRequests", preview_->context_menus()},
      {"focusInPage", gtk_widget_has_focus(GTK_WIDGET(preview_->web_view())) == TRUE},
      {"pageBounds", surface_bounds(*Glib::wrap(GTK_WIDGET(preview_->web_view())))},
      {"pageOrigin", origin},
      {"focus",
       [&] {
         // A column that is in no window has no root. The focus is then reported as an empty
         // string, the same as in a window where nothing has it; otherwise the type name of the
         // focused widget is given.
         GtkRoot* root = gtk_widget_get_root(root_.gobj() ? GTK_WIDGET(root_.gobj()) : nullptr);
         GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
         return std::string(focus ? G_OBJECT_TYPE_NAME(focus) : "");
       }()},
      {"review", review_ ? review_->state() : nlohmann::json(nullptr)},
      {"jumpRows",
       jump_ && jump_->get_visible() ? nlohmann::json(jump_->rows()) : nlohmann::json(nullptr)},
  };
}

}  // namespace quarnel::app::gtk
