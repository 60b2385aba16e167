/*
 * Shows a mockup page at a phone, tablet or desktop width, scaled down to fit, below a header with
 * width buttons and a share menu. Choosing a width sets `points` on the area widget and queues a
 * resize; the next allocation works out the scale and places the web view. The viewer reports back
 * through one callback into changed(), which updates the banner of blocked hosts and asks about a
 * link that leads away from the page. The callbacks given to the viewer and to the link question
 * hold a weak pointer to `alive_`, so that they can tell when the view is gone. `syncing_` marks
 * button changes made by the code, which must not count as a choice by the user.
 */
#include "quarnel/app/mockup_view.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>

#include <gtkmm/image.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/alerts.hpp"
#include "quarnel/app/mockup_viewer.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

// Phone leaves the switch, so 390 is also the answer for a value outside the enum.
// quarnel_mockup_area_init starts with the same 390, and the two must agree.
int mockup_width_points(MockupWidth width) {
  switch (width) {
    case MockupWidth::tablet:
      return 820;
    case MockupWidth::desktop:
      return 1280;
    case MockupWidth::phone:
      break;
  }
  return 390;
}

namespace {

// The page area: its one child, the web view, is laid out at the device width and as high
// as the area shown at that scale, then scaled to fit the area's width (never enlarged) and
// centred. It asks for no size of its own, so the window may be narrower than the device.
struct QuarnelMockupArea {
  // GObject needs the parent instance as the first member; the casts between GtkWidget and this
  // struct rest on that.
  GtkWidget parent;
  GtkWidget* child;
  int points;
  // The scale and the laid sizes record the last allocation and are read by state(); the layout
  // itself does not read them back.
  double scale;
  int laid_width;
  int laid_height;
};
struct QuarnelMockupAreaClass {
  GtkWidgetClass parent_class;
};

// The macro looks for quarnel_mockup_area_init and quarnel_mockup_area_class_init by name, and
// defines the parent class pointer that dispose chains up to.
G_DEFINE_TYPE(QuarnelMockupArea, quarnel_mockup_area, GTK_TYPE_WIDGET)

void quarnel_mockup_area_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum,
                                 int* natural, int* minimum_baseline, int* natural_baseline) {
  // The natural width is the device width, at which the page needs no scaling. The natural height
  // is 0, so the height shown comes from the area being set to expand. A baseline of -1 means
  // there is none.
  auto* self = reinterpret_cast<QuarnelMockupArea*>(widget);
  *minimum = 0;
  *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? self->points : 0;
  *minimum_baseline = *natural_baseline = -1;
}

// Places the child. With 820 points in an area 410 wide and 600 high, the scale is 0.5 and the
// child is laid out at 820 by 1200. With 390 points in a width of 1000, the scale stays 1 and the
// child starts at x = (1000 - 390) / 2 = 305.
void quarnel_mockup_area_size_allocate(GtkWidget* widget, int width, int height, int) {
  auto* self = reinterpret_cast<QuarnelMockupArea*>(widget);
  // A width of 0 would make the scale 0 and the division below meaningless. The sizes recorded
  // earlier stay as they were.
  if (!self->child || width <= 0 || height <= 0) return;
  const double points = std::max(self->points, 1);
  const double scale = std::min(width / points, 1.0);
  const int laid_height = static_cast<int>(height / scale);
  // GTK expects a widget to be measured before it is allocated, so both calls are needed although
  // their results are not used.
  int minimum = 0, natural = 0;
  gtk_widget_measure(self->child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                     nullptr);
  gtk_widget_measure(self->child, GTK_ORIENTATION_VERTICAL, self->points, &minimum, &natural,
                     nullptr, nullptr);
  const graphene_point_t at =
      GRAPHENE_POINT_INIT(static_cast<float>((width - points * scale) / 2), 0);
  // Translating before scaling keeps the offset in the area's own pixels. Each transform call
  // takes over the transform passed to it, and gtk_widget_allocate takes the last one, so nothing
  // is unreferenced here.
  GskTransform* transform = gsk_transform_translate(nullptr, &at);
  transform = gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
  gtk_widget_allocate(self->child, self->points, laid_height, -1, transform);
  self->scale = scale;
  self->laid_width = self->points;
  self->laid_height = laid_height;
}

// Dispose may run more than once, and the destructor of MockupView may already have taken the
// child out; clearing the pointer keeps the child from being unparented twice.
void quarnel_mockup_area_dispose(GObject* object) {
  auto* self = reinterpret_cast<QuarnelMockupArea*>(object);
  if (self->child) {
    gtk_widget_unparent(self->child);
    self->child = nullptr;
  }
  G_OBJECT_CLASS(quarnel_mockup_area_parent_class)->dispose(object);
}

void quarnel_mockup_area_class_init(QuarnelMockupAreaClass* klass) {
  GTK_WIDGET_CLASS(klass)->measure = quarnel_mockup_area_measure;
  GTK_WIDGET_CLASS(klass)->size_allocate = quarnel_mockup_area_size_allocate;
  G_OBJECT_CLASS(klass)->dispose = quarnel_mockup_area_dispose;
  // tint_areas() selects the widget by this CSS name, so the two strings must stay equal.
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "mockuparea");
}

void quarnel_mockup_area_init(QuarnelMockupArea* self) {
  self->child = nullptr;
  self->points = 390;
  self->scale = 1;
  self->laid_width = self->laid_height = 0;
  // Clips whatever the child draws beyond the area.
  gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

// An unchecked cast: the widget must be one made from quarnel_mockup_area_get_type().
QuarnelMockupArea* area_of(GtkWidget* widget) {
  return reinterpret_cast<QuarnelMockupArea*>(widget);
}

// The style applies to the whole display, so it is added once per process, however many views are
// made. Mixing it from the foreground colour lets it follow light and dark themes.
void tint_areas() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(
      css, "mockuparea { background-color: alpha(@window_fg_color, 0.08); }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Puts ", " between hosts only: "a" and "b" give "a, b", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& hosts) {
  std::string out;
  for (const std::string& h : hosts) out += (out.empty() ? "" : ", ") + h;
  return out;
}

}  // namespace

// Drops the folders and the last extension only: "drafts/home.v2.html" becomes "home.v2".
std::string MockupView::title_for(const std::string& page) {
  return std::filesystem::path(page).stem().string();
}

MockupView::MockupView(GtkWindow* window, std::string folder, std::string page, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)) {
  std::weak_ptr<bool> alive = alive_;
  viewer_ =
      std::make_unique<webkit::MockupViewer>(std::move(folder), std::move(page), [this, alive] {
        if (!alive.expired()) changed();
      });
  tint_areas();

  header_ = adw_header_bar_new();
  widths_.add_css_class("linked");
  for (auto [button, width] :
       {std::pair{&phone_, MockupWidth::phone}, std::pair{&tablet_, MockupWidth::tablet},
        std::pair{&desktop_, MockupWidth::desktop}}) {
    widths_.append(*button);
    // Switching from phone to tablet toggles both buttons. The one going off is ignored here, so
    // set_width() runs once.
    button->signal_toggled().connect([this, button, width] {
      if (syncing_ || !button->get_active()) return;
      set_width(width);
    });
  }
  tablet_.set_group(phone_);
  desktop_.set_group(phone_);
  // Without the flag this would call set_width(), which uses `area_` before it is created further
  // down.
  syncing_ = true;
  phone_.set_active(true);
  syncing_ = false;
  widths_.set_tooltip_text("Width");
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), GTK_WIDGET(widths_.gobj()));

  // The "mockup." prefix leads to the action group inserted on the root below, and the rest of
  // each name must match an action made in the loop.
  GMenu* menu = g_menu_new();
  g_menu_append(menu, "Show in Files", "mockup.show-in-files");
  g_menu_append(menu, "E-mail\u2026", "mockup.email");
  // With `true` the wrapper takes a reference of its own, so the local one can be dropped after
  // it.
  share_.set_menu_model(Glib::wrap(G_MENU_MODEL(menu), true));
  g_object_unref(menu);
  share_.set_icon_name("emblem-shared-symbolic");
  share_.set_tooltip_text("Share");
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), GTK_WIDGET(share_.gobj()));
  GSimpleActionGroup* actions = g_simple_action_group_new();
  for (const char* name : {"show-in-files", "email"}) {
    GSimpleAction* action = g_simple_action_new(name, nullptr);
    g_signal_connect(action, "activate",
                     G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer self) {
                       auto* view = static_cast<MockupView*>(self);
                       // One handler serves both actions and tells them apart by name. The page is
                       // read when the action runs, and an unset hook makes it do nothing.
                       const std::string which = g_action_get_name(G_ACTION(a));
                       const std::string& file = view->viewer_->page();
                       if (which == "email" && view->hooks_.email) view->hooks_.email(file);
                       if (which == "show-in-files" && view->hooks_.show_in_files)
                         view->hooks_.show_in_files(file);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
    g_object_unref(action);
  }
  gtk_widget_insert_action_group(GTK_WIDGET(root_.gobj()), "mockup", G_ACTION_GROUP(actions));
  g_object_unref(actions);
  root_.append(*Glib::wrap(header_));

  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name("network-offline-symbolic");
  banner_.append(*symbol);
  banner_text_.set_wrap(true);
  banner_text_.set_lines(2);
  banner_text_.set_ellipsize(Pango::EllipsizeMode::END);
  banner_text_.set_xalign(0);
  banner_text_.set_hexpand(true);
  banner_.append(banner_text_);
  banner_.append(allow_);
  banner_.set_margin_start(12);
  banner_.set_margin_end(12);
  banner_.set_margin_top(8);
  banner_.set_margin_bottom(8);
  banner_.set_visible(false);
  // The banner is not hidden here; that waits for changed() to find no blocked hosts.
  allow_.signal_clicked().connect([this] { viewer_->allow_blocked(); });
  root_.append(banner_);

  area_ = GTK_WIDGET(g_object_new(quarnel_mockup_area_get_type(), nullptr));
  gtk_widget_set_hexpand(area_, TRUE);
  gtk_widget_set_vexpand(area_, TRUE);
  // Both steps are needed: the area lays out the child through its own pointer, while GTK draws it
  // through the parent link.
  area_of(area_)->child = viewer_->widget();
  gtk_widget_set_parent(viewer_->widget(), area_);
  root_.append(*Glib::wrap(area_));
}

MockupView::~MockupView() {
  *alive_ = false;
  // The area goes with the root; the viewer's web view leaves it first.
  if (area_of(area_)->child) {
    // Clearing the pointer afterwards makes the area's dispose skip the web view.
    gtk_widget_unparent(area_of(area_)->child);
    area_of(area_)->child = nullptr;
  }
}

GtkWidget* MockupView::content() const { return GTK_WIDGET(root_.gobj()); }

void MockupView::shown() { viewer_->load(); }

void MockupView::set_width(MockupWidth width) {
  width_ = width;
  // Setting the buttons fires their toggled handlers, which would call this method again without
  // the flag.
  syncing_ = true;
  phone_.set_active(width == MockupWidth::phone);
  tablet_.set_active(width == MockupWidth::tablet);
  desktop_.set_active(width == MockupWidth::desktop);
  syncing_ = false;
  // Laid out again at the new width; the page is not reloaded.
  area_of(area_)->points = mockup_width_points(width);
  gtk_widget_queue_resize(area_);
}

// Runs on each report from the viewer, so it must bear being called repeatedly. `asking_` keeps a
// second question from opening while one is still unanswered.
void MockupView::changed() {
  const auto& hosts = viewer_->blocked_hosts();
  banner_.set_visible(!hosts.empty());
  banner_text_.set_text("This mockup wants to load from " + joined(hosts) + ".");
  if (viewer_->leaving_link() && !asking_) ask_about_link();
}

void MockupView::ask_about_link() {
  // The caller has checked that a link is there. The copy makes sure the address shown is the one
  // opened, even if the viewer's link changes meanwhile.
  const std::string url = *viewer_->leaving_link();
  asking_ = true;
  std::weak_ptr<bool> alive = alive_;
  alerts::ask(
      "Open this link in your browser?", url, {"Cancel", "Open"}, {},
      [this, alive, url](int chosen) {
        if (alive.expired()) return;
        // `chosen` is an index into the buttons above: 1 is "Open", and other values open nothing.
        // The link is cleared either way, or the next changed() would ask about it again.
        asking_ = false;
        if (chosen == 1 && hooks_.open_link) hooks_.open_link(url);
        viewer_->clear_leaving_link();
      },
      window_);
}

// Describes the view as JSON, with null for what is absent. `points` changes at once in
// set_width(), but the laid sizes and the scale follow at the next allocation: just after going
// from phone to tablet, `points` is 820 while `laidWidth` can still be 390.
nlohmann::json MockupView::state() const {
  const QuarnelMockupArea* area = area_of(area_);
  nlohmann::json widths = nlohmann::json::object();
  for (auto [name, button] : {std::pair{"phone", &phone_}, std::pair{"tablet", &tablet_},
                              std::pair{"desktop", &desktop_}})
    widths[name] = surface_bounds(*button);
  return {
      {"title",
       window_ ? (gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "") : ""},
      {"page", viewer_->page()},
      {"pageUrl", viewer_->page_url() ? nlohmann::json(*viewer_->page_url()) : nullptr},
      {"token", viewer_->token()},
      {"width", width_ == MockupWidth::phone    ? "phone"
                : width_ == MockupWidth::tablet ? "tablet"
                                                : "desktop"},
      {"points", area->points},
      {"laidWidth", area->laid_width},
      {"laidHeight", area->laid_height},
      {"scale", area->scale},
      {"areaWidth", gtk_widget_get_width(area_)},
      {"area", surface_bounds(*Glib::wrap(area_))},
      {"areaHeight", gtk_widget_get_height(area_)},
      {"banner", banner_.get_visible() ? nlohmann::json(banner_text_.get_text().raw()) : nullptr},
      {"allowButton", surface_bounds(allow_)},
      {"widthButtons", widths},
      {"blocked", viewer_->blocked_hosts()},
      {"allowed", viewer_->allowed_hosts()},
      {"rulesGeneration", viewer_->rules_generation()},
      {"leavingLink", viewer_->leaving_link() ? nlohmann::json(*viewer_->leaving_link()) : nullptr},
      {"asking", asking_},
      {"failed", viewer_->failed()},
      {"loadedAfterUs",
       viewer_->loaded_at() ? viewer_->loaded_at() - viewer_->made_at() : std::int64_t{0}}};
}

}  // namespace quarnel::app::gtk
