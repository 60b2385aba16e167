/*
 * Stacks the notices above a document and rebuilds the whole stack whenever one of the observed
 * values changes. attach and show_access subscribe to those values, and refresh empties the box,
 * then runs the add_ methods, which either return early or append one bar. Each bar built also
 * records a name in shown_ and a headline in headlines_; refresh uses the headlines to find what
 * is new, and button_spots uses the names to label button positions. Button handlers change the
 * model or a flag, never the widgets directly. Nothing is shown until attach has supplied a
 * controller.
 */
#include "quarnel/app/notice_bars.hpp"

#include <algorithm>

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <glibmm/main.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/document_access.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::gtk {

// The singular applies to exactly 1, so 3 gives "3 remote images are blocked."; add_remote_images
// returns before asking when the count is zero or negative.
std::string remote_images_title(std::int64_t count) {
  if (count == 1) return "1 remote image is blocked.";
  return std::to_string(count) + " remote images are blocked.";
}

// The quoted name is the last path component after trailing slashes are dropped: "/home/a/docs/"
// is trimmed to "/home/a/docs" and yields "docs". For "/" the trimming loop stops at one character
// and the component after the slash is empty, so the path itself is used.
std::string folder_access_title(files::FolderAccessReason reason, const files::Url& folder) {
  std::string path = folder.path();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = path;  // the root
  const char* prefix = "";
  switch (reason) {
    case files::FolderAccessReason::images:
      prefix = "This document shows images from \u201c";
      break;
    case files::FolderAccessReason::notes:
      prefix = "Review notes are saved beside the document, in \u201c";
      break;
    case files::FolderAccessReason::links:
      prefix = "This link opens another file in or near \u201c";
      break;
    case files::FolderAccessReason::documents:
      prefix = "The next document is in \u201c";
      break;
  }
  return prefix + runtime::shortened_name(name) + "\u201d.";
}

std::string folder_access_links_title(const files::Url& folder) {
  return folder_access_title(files::FolderAccessReason::links, folder);
}

// Supplies the second line of the folder bar when there is no error to put there. The final return
// covers a value outside the enumerators.
std::string folder_access_detail(files::FolderAccessReason reason) {
  switch (reason) {
    case files::FolderAccessReason::images:
      return "Allow access to the folder to display them.";
    case files::FolderAccessReason::notes:
      return "Allow access to the folder to save your note.";
    case files::FolderAccessReason::links:
      return "Allow access to the folder (or the repository) to follow links between documents.";
    case files::FolderAccessReason::documents:
      return "Allow access to the folder to move between its documents.";
  }
  return {};
}

// A current below 1 means no change has been stepped to yet, and the empty result tells add_unread
// to leave the label out. Otherwise 3 and 7 give "3 of 7".
std::string unread_position(std::int64_t current, std::int64_t count) {
  if (current < 1) return {};
  return std::to_string(current) + " of " + std::to_string(count);
}

namespace {

Gtk::Label& headline(Gtk::Box& into, const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class("heading");
  label->set_xalign(0);
  label->set_ellipsize(Pango::EllipsizeMode::END);
  into.append(*label);
  return *label;
}

Gtk::Label& detail(Gtk::Box& into, const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class("caption");
  label->add_css_class("dim-label");
  label->set_xalign(0);
  label->set_ellipsize(Pango::EllipsizeMode::END);
  into.append(*label);
  return *label;
}

Gtk::Box& lines(Gtk::Box& into) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  box->set_valign(Gtk::Align::CENTER);
  into.append(*box);
  return *box;
}

// The class set here is what button_spots looks for, so a button made any other way, such as the
// step arrows or the Commits menu, is not reported there. The button must be a direct child of the
// row for the same reason.
Gtk::Button& button(Gtk::Box& into, const char* text, bool prominent, std::function<void()> run) {
  auto* b = Gtk::make_managed<Gtk::Button>(text);
  b->add_css_class("quarnel-notice-button");
  if (prominent) b->add_css_class("suggested-action");
  b->set_valign(Gtk::Align::CENTER);
  b->signal_clicked().connect(std::move(run));
  into.append(*b);
  return *b;
}

}  // namespace

NoticeBars::NoticeBars() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {}

NoticeBars::~NoticeBars() { *alive_ = false; }

// The controller is shared, but behaviour is kept as a plain pointer and must outlive this
// widget's use of it. The closing refresh builds the first set of bars from the current values,
// without waiting for a change.
void NoticeBars::attach(std::shared_ptr<model::PreviewController> controller,
                        model::PreviewBehaviour& behaviour) {
  controller_ = std::move(controller);
  behaviour_ = &behaviour;
  model::PreviewController& c = *controller_;
  auto again = [this] { refresh(); };
  observers_.push_back(c.unread.subscribe(again));
  observers_.push_back(c.diagrams_disabled.subscribe(again));
  observers_.push_back(c.preview_stopped.subscribe(again));
  observers_.push_back(c.code_ref_notice.subscribe(again));
  observers_.push_back(behaviour.comparison.subscribe(again));
  refresh();
}

// Passing null detaches: the subscription is replaced by an empty one and the folder bar
// disappears on the refresh. access is not owned, so the caller has to pass null or a replacement
// before destroying it.
void NoticeBars::show_access(model::DocumentAccess* access) {
  access_ = access;
  access_watch_ =
      access_ ? access_->need().subscribe([this] { refresh(); }) : runtime::Subscription();
  refresh();
}

// Reporting the same count again leaves a dismissed bar dismissed, while a different one brings it
// back: after Not Now at 3, another 3 changes nothing but 4 shows the bar again. A count of 0
// clears the flag too, yet add_remote_images still shows nothing.
void NoticeBars::set_remote_images_blocked(std::int64_t count) {
  if (count == remote_blocked_) return;
  remote_blocked_ = count;
  remote_dismissed_ = false;
  refresh();
}

void NoticeBars::note(const std::string& text) { headlines_.push_back(text); }

// Callers depend on this child order: the image comes first and the message box second, reached
// with get_first_child and get_next_sibling and cast to Gtk::Box without a check. Buttons follow
// as further children of the row. The separator is a sibling of the row, not part of it. A caller
// must push exactly one name to shown_ per bar, or button_spots pairs the wrong names.
Gtk::Box& NoticeBars::bar(const char* icon, int spacing, int spacer_min, int horizontal,
                          int vertical) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
  row->add_css_class("toolbar");
  row->add_css_class("quarnel-notice-bar");
  row->set_margin_start(horizontal);
  row->set_margin_end(horizontal);
  row->set_margin_top(vertical);
  row->set_margin_bottom(vertical);
  auto* symbol = Gtk::make_managed<Gtk::Image>();
  symbol->set_from_icon_name(icon);
  // Decoration only: the message says it all.
  gtk_accessible_update_state(GTK_ACCESSIBLE(symbol->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                              -1);
  row->append(*symbol);
  auto* message = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
  message->set_hexpand(true);
  message->set_margin_end(spacer_min);
  row->append(*message);
  append(*row);
  append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
  return *row;
}

// Stays hidden while a comparison is open, even if there are unread changes; closing the
// comparison triggers a refresh through the observer set in attach.
void NoticeBars::add_unread() {
  const auto& summary = controller_->unread.peek();
  if (!summary || behaviour_->comparison.peek()) return;
  Gtk::Box& row = bar("starred-symbolic", 10, 8, 12, 6);
  row.get_first_child()->add_css_class("accent");
  auto& message = *static_cast<Gtk::Box*>(row.get_first_child()->get_next_sibling());
  const std::string title = summary->title();
  Gtk::Label& t = headline(message, title);
  t.set_lines(1);
  if (auto commits = summary->commits_line()) detail(message, *commits).set_lines(1);
  if (const auto position = unread_position(summary->current, summary->count); !position.empty())
    detail(message, position).add_css_class("numeric");

  auto* steps = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
  steps->add_css_class("linked");
  steps->set_valign(Gtk::Align::CENTER);
  // The handlers copy this pointer rather than capturing the widget, so they do not depend on the
  // bars object itself.
  model::PreviewBehaviour* b = behaviour_;
  for (auto [icon, label, direction] : {std::tuple{"go-up-symbolic", "Previous Change", -1},
                                        std::tuple{"go-down-symbolic", "Next Change", +1}}) {
    auto* step = Gtk::make_managed<Gtk::Button>();
    step->set_icon_name(icon);
    step->set_tooltip_text(std::string(label) +
                           (direction < 0 ? " (Ctrl+Alt+Up)" : " (Ctrl+Alt+Down)"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(step->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label, -1);
    step->signal_clicked().connect([b, direction] { b->step_unread(direction, 1); });
    steps->append(*step);
  }
  row.append(*steps);
  // The menu needs a known commit list with a nonzero total; a summary without one still gets the
  // step, Compare and Mark as Read buttons.
  if (summary->commits && summary->commits->total != 0) {
    auto* commits = Gtk::make_managed<Gtk::MenuButton>();
    commits->set_label("Commits");
    commits->set_valign(Gtk::Align::CENTER);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    for (const auto& commit : summary->commits->commits) {
      auto* line = Gtk::make_managed<Gtk::Label>(commit.short_ + "  " + commit.summary + " — " +
                                                 commit.author);
      line->set_xalign(0);
      list->append(*line);
    }
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*list);
    commits->set_popover(*popover);
    row.append(*commits);
  }
  button(row, "Compare", false, [b] {
    b->compare(model::CompareTarget{model::CompareTarget::Kind::last_read, {}, 0});
  }).set_tooltip_text("Compare with what you last read");
  button(row, "Mark as Read", false, [b] { (void)b->mark_as_read(); });
  shown_.push_back("unread");
  note(title);
}

// A stopped preview suppresses this bar, since there is then no preview in which diagrams could be
// shown as source.
void NoticeBars::add_diagrams_off() {
  if (!controller_->diagrams_disabled.peek() || controller_->preview_stopped.peek()) return;
  Gtk::Box& row = bar("dialog-warning-symbolic", 10, 0, 14, 10);
  const std::string text = "This document's diagrams stopped the preview; showing them as source";
  headline(*static_cast<Gtk::Box*>(row.get_first_child()->get_next_sibling()), text);
  shown_.push_back("diagramsOff");
  note(text);
}

void NoticeBars::add_remote_images() {
  if (remote_blocked_ <= 0 || remote_dismissed_) return;
  Gtk::Box& row = bar("image-missing-symbolic", 10, 12, 14, 10);
  Gtk::Box& text = lines(*static_cast<Gtk::Box*>(row.get_first_child()->get_next_sibling()));
  const std::string title = remote_images_title(remote_blocked_);
  headline(text, title);
  detail(text, "Loading them lets the servers that host them see that this document was opened.");
  // Dismissing is deferred: the button that was clicked goes away with its bar.
  std::weak_ptr<bool> alive = alive_;
  // refresh destroys the row holding the clicked button, so it waits for the main loop to go idle,
  // after the click has been handled. If the NoticeBars has gone by then, alive has expired and
  // the captured this is not touched.
  auto later = [this, alive] {
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.expired()) refresh();
    });
  };
  button(row, "Not Now", false, [this, later] {
    remote_dismissed_ = true;
    later();
  });
  // The flag is set after the call, so the bar goes away even if a new count, which resets the
  // flag, is reported during it.
  button(row, "Load Images", true, [this, later] {
    controller_->allow_remote_images();
    remote_dismissed_ = true;
    later();
  });
  shown_.push_back("remoteImages");
  note(title);
}

void NoticeBars::add_message() {
  const auto& notice = controller_->code_ref_notice.peek();
  if (!notice) return;
  Gtk::Box& row = bar("dialog-information-symbolic", 10, 12, 14, 10);
  // Shown verbatim: the text is never looked up or formatted.
  headline(*static_cast<Gtk::Box*>(row.get_first_child()->get_next_sibling()), *notice);
  // A weak pointer keeps the button from prolonging the controller's life. Clearing the notice is
  // enough to remove the bar, because attach subscribed refresh to that value.
  std::weak_ptr<model::PreviewController> weak = controller_;
  button(row, "OK", false, [weak] {
    Glib::signal_idle().connect_once([weak] {
      if (auto c = weak.lock()) c->code_ref_notice.set(std::nullopt);
    });
  });
  shown_.push_back("message");
  note(*notice);
}

// Does nothing without an access object or while it reports no need, so granting or dismissing is
// expected to show up as a change in need().
void NoticeBars::add_folder_access() {
  if (!access_) return;
  const auto& need = access_->need().peek();
  if (!need) return;
  using R = files::FolderAccessReason;
  const char* icon = "folder-symbolic";
  switch (need->reason) {
    case R::images:
      icon = "image-x-generic-symbolic";
      break;
    case R::notes:
      icon = "document-edit-symbolic";
      break;
    case R::links:
      icon = "insert-link-symbolic";
      break;
    case R::documents:
      icon = "edit-copy-symbolic";
      break;
  }
  Gtk::Box& row = bar(icon, 10, 12, 14, 10);
  if (!need->tooltip.empty()) row.set_tooltip_text(need->tooltip);
  Gtk::Box& text = lines(*static_cast<Gtk::Box*>(row.get_first_child()->get_next_sibling()));
  const std::string title = folder_access_title(need->reason, need->folder);
  headline(text, title);
  // An error from the access object takes the place of the explanation and swaps the dim style for
  // the error style, while the title stays the same.
  Gtk::Label& second = detail(text, need->error.value_or(folder_access_detail(need->reason)));
  if (need->error) {
    second.remove_css_class("dim-label");
    second.add_css_class("error");
  }
  access_lines_ = {title, second.get_text()};
  std::weak_ptr<bool> alive = alive_;
  // Expiry has to be tested before access_, because access_ is itself a member of the object that
  // may be gone. The null test covers show_access(nullptr) arriving between the click and the idle
  // callback.
  button(row, "Not Now", false, [this, alive] {
    // Later: the clicked button goes away with its bar.
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.expired() && access_) access_->dismiss();
    });
  });
  button(row, "Grant Access\u2026", true, [this, alive] {
    if (!alive.expired() && access_) access_->grant();
  });
  shown_.push_back("folderAccess");
  note(title);
}

// Child pointers taken before this call are invalid after it, as all rows are removed and built
// anew. The order of the add_ calls is the order on screen and in shown_. last_notice_ changes
// only for a headline absent from the previous pass: going from {A} to {A, B} sets B, and of
// several new ones the last wins. With nothing new it keeps its value, even once that bar has
// gone.
void NoticeBars::refresh() {
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  const std::vector<std::string> before = headlines_;
  shown_.clear();
  headlines_.clear();
  access_lines_.clear();
  if (!controller_) return;
  add_folder_access();
  add_unread();
  add_diagrams_off();
  add_remote_images();
  add_message();
  for (const auto& h : headlines_)
    if (std::find(before.begin(), before.end(), h) == before.end()) last_notice_ = h;
}

}  // namespace quarnel::app::gtk

namespace quarnel::app::gtk {

// Returns button rectangles in surface coordinates: a button at x 500 in the window widget with a
// transform of 20 is reported at 520. The result is empty while the widget is not inside a window.
std::vector<NoticeBars::ButtonSpot> NoticeBars::button_spots() const {
  std::vector<ButtonSpot> out;
  auto* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
  if (!native) return out;
  // Widget coordinates of the native are offset from its surface by the window's shadow.
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  std::size_t bar = 0;
  for (Gtk::Widget* row = const_cast<NoticeBars*>(this)->get_first_child(); row;
       row = row->get_next_sibling()) {
    if (!row->has_css_class("quarnel-notice-bar")) continue;
    const std::string name = bar < shown_.size() ? shown_[bar] : std::string();
    // The index advances for a bar even if none of its buttons can be measured, which keeps later
    // rows matched to their names in shown_.
    ++bar;
    for (Gtk::Widget* child = row->get_first_child(); child; child = child->get_next_sibling()) {
      auto* b = dynamic_cast<Gtk::Button*>(child);
      if (!b || !b->has_css_class("quarnel-notice-button")) continue;
      // A bar added this frame has no allocation yet: its bounds would be the window's corner.
      if (!b->get_mapped() || b->get_width() <= 0) continue;
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(GTK_WIDGET(b->gobj()), GTK_WIDGET(native), &bounds)) continue;
      out.push_back({name, b->get_label(), bounds.origin.x + dx, bounds.origin.y + dy,
                     bounds.size.width, bounds.size.height});
    }
  }
  return out;
}

// Gives a one-line JSON array, "[]" when there are no spots. The replace handler turns invalid
// UTF-8 in a string into U+FFFD, where the default handler would throw.
std::string NoticeBars::button_spots_json() const {
  nlohmann::json out = nlohmann::json::array();
  for (const ButtonSpot& b : button_spots())
    out.push_back({{"bar", b.bar},
                   {"label", b.label},
                   {"x", b.x},
                   {"y", b.y},
                   {"width", b.width},
                   {"height", b.height}});
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app::gtk
