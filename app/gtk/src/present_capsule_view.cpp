/*
 * Floats a small bar over the page with heading steps and an outline button, and fades it
 * according to a timer. start() ties it to a window and watches the pointer there; movement passes
 * through moved() and a throttle to the timer, whose callback show_visibility() sets the opacity.
 * Hovering and an open outline are reported to the same timer. show_state() supplies the
 * breadcrumb, and the widget is visible only while it is running and has one. stop() undoes
 * start() and may be called repeatedly.
 */
#include "quarnel/app/present_capsule_view.hpp"

#include <gtk/gtk.h>

#include <cmath>
#include <utility>

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/popover.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/first_open.hpp"
#include "quarnel/app/outline_popover_view.hpp"
#include "quarnel/app/section_path.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

constexpr long kSectionCharacters = 48;
constexpr int kBottomSpace = 14;

void label_button(Gtk::Button& button, const char* icon, const char* label) {
  button.set_icon_name(icon);
  button.add_css_class("flat");
  gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label, -1);
}

}  // namespace

PresentCapsuleView::PresentCapsuleView(runtime::Executor& main, Actions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4), main_(main), actions_(std::move(actions)) {
  // Made here already because the handlers below use it without a check; start() replaces it to
  // begin from a fresh state.
  timer_ = std::make_unique<model::PresentCapsuleTimer>(main_, [this] { show_visibility(); });
  add_css_class("osd");
  add_css_class("quarnel-present-capsule");
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::END);
  set_margin_bottom(kBottomSpace);
  label_button(previous_, "go-previous-symbolic", "Previous Heading");
  label_button(next_, "go-next-symbolic", "Next Heading");
  previous_.signal_clicked().connect([this] {
    if (actions_.step) actions_.step(-1);
  });
  next_.signal_clicked().connect([this] {
    if (actions_.step) actions_.step(+1);
  });
  section_label_.set_single_line_mode(true);
  section_.set_child(section_label_);
  section_.add_css_class("flat");
  section_.set_always_show_arrow(false);
  // The capsule sits at the bottom edge, so the outline opens upwards.
  section_.set_direction(Gtk::ArrowType::UP);
  gtk_accessible_update_property(GTK_ACCESSIBLE(section_.gobj()),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Shows the outline", -1);
  // A fresh outline per opening, with the section of that moment; its closing starts the
  // wait before the capsule fades again.
  on_each_open(section_.gobj(), [this] {
    auto* popover =
        Gtk::make_managed<OutlinePopoverView>(outline_, current_, actions_.rank, actions_.jump);
    popover->signal_closed().connect([this] { timer_->set_outline_open(false); });
    section_.set_popover(*popover);
    timer_->set_outline_open(true);
  });
  append(previous_);
  append(section_);
  append(next_);

  auto hover = Gtk::EventControllerMotion::create();
  hover->signal_enter().connect([this](double, double) { timer_->set_hovering(true); });
  hover->signal_leave().connect([this] { timer_->set_hovering(false); });
  add_controller(hover);
  set_visible(false);
  show_visibility();
}

// The window can outlive this view, and its motion handler holds a bare pointer to the view, so
// the handler has to be removed here.
PresentCapsuleView::~PresentCapsuleView() { stop(); }

void PresentCapsuleView::start(GtkWindow* window) {
  // A second start without a stop would otherwise leave the first controller on its window.
  stop();
  running_ = true;
  timer_ = std::make_unique<model::PresentCapsuleTimer>(main_, [this] { show_visibility(); });
  throttle_ = model::MoveThrottle();
  moves_seen_ = 0;
  last_pointer_.reset();
  window_ = window;
  if (window_) {
    // Sets window_ to null when the window is finalized, so that stop() does not touch a window
    // that is gone.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    // On the window, so that movement over the page (which takes its own events) counts.
    motion_ = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
    g_signal_connect(motion_, "motion",
                     G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, gpointer self) {
                       static_cast<PresentCapsuleView*>(self)->moved(x, y);
                     }),
                     this);
    // Where the pointer rests now: the bars going away move the page under a still pointer,
    // and the events that brings are no movement of the reader's.
    if (GtkNative* native = gtk_widget_get_native(GTK_WIDGET(window_)))
      if (GdkSurface* surface = gtk_native_get_surface(native)) {
        GdkSeat* seat = gdk_display_get_default_seat(gdk_surface_get_display(surface));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        double x = 0, y = 0;
        if (pointer && gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) {
          double dx = 0, dy = 0;
          // The device position is relative to the surface, which can include a shadow around the
          // window, while motion events use the window's own coordinates. With x at 130 and an
          // offset of 20, the stored value is 110.
          gtk_native_get_surface_transform(native, &dx, &dy);
          last_pointer_ = std::pair{x - dx, y - dy};
        }
      }
    // The window takes ownership of the controller, so motion_ is only borrowed and is reset in
    // stop() once the controller is removed.
    gtk_widget_add_controller(GTK_WIDGET(window_), motion_);
  }
  set_visible(!breadcrumb_.empty());
  show_visibility();
}

void PresentCapsuleView::stop() {
  if (window_) {
    if (motion_) gtk_widget_remove_controller(GTK_WIDGET(window_), motion_);
    // Has to be withdrawn before window_ is cleared below, since the registration is found by the
    // window and the address of this field.
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  motion_ = nullptr;
  window_ = nullptr;
  running_ = false;
  if (section_.get_popover()) section_.popdown();
  set_visible(false);
}

void PresentCapsuleView::moved(double x, double y) {
  if (last_pointer_ && std::abs(last_pointer_->first - x) < 0.5 &&
      std::abs(last_pointer_->second - y) < 0.5)
    return;
  last_pointer_ = std::pair{x, y};
  // Counted ahead of the breadcrumb check and the throttle, so state() can show more moves than
  // reports.
  ++moves_seen_;
  if (breadcrumb_.empty()) return;
  if (throttle_.report(main_.clock().now())) timer_->wake();
}

// Can be called before start(): the text and outline are stored, and the capsule appears once it
// is running. The copies feed the next outline that is opened.
void PresentCapsuleView::show_state(const std::vector<core_api::OutlineEntry>& outline,
                                    const std::optional<std::string>& current,
                                    const std::string& title) {
  outline_ = outline;
  current_ = current;
  breadcrumb_ = model::section_path::make(outline, current, title);
  section_label_.set_text(model::section_path::display(breadcrumb_, kSectionCharacters));
  gtk_accessible_update_property(GTK_ACCESSIBLE(section_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 model::section_path::accessible_label(breadcrumb_).c_str(), -1);
  // A document without headings has nothing to step through: no capsule at all.
  set_visible(running_ && !breadcrumb_.empty());
}

// Keeps the usual gap above whatever takes up the bottom: an inset of 30 gives a margin of 44.
void PresentCapsuleView::set_bottom_inset(int inset) { set_margin_bottom(kBottomSpace + inset); }

// Faded out, it stays in place but lets clicks through to the page.
void PresentCapsuleView::show_visibility() {
  const bool on = timer_ && timer_->visible();
  set_opacity(on ? 1.0 : 0.0);
  set_can_target(on);
}

// Tells being there from being seen: "present" stays true while the capsule is faded out, and
// "shown" also needs the timer to have it visible.
nlohmann::json PresentCapsuleView::state() const {
  return nlohmann::json{
      {"present", get_visible()},
      {"shown", get_visible() && timer_ && timer_->visible()},
      {"section", section_label_.get_text().raw()},
      {"moves", moves_seen_},
      {"reports", throttle_.reports()},
      {"hovering", timer_ && timer_->hovering()},
      {"outlineOpen", timer_ && timer_->outline_open()},
      {"previous", surface_bounds(previous_)},
      {"sectionButton", surface_bounds(section_)},
      {"next", surface_bounds(next_)},
  };
}

}  // namespace quarnel::app::gtk
