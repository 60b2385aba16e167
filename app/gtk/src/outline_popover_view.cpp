/*
 * Shows the document's outline in a filterable popover and the reader's place in a header pill
 * that opens it. In the popover, typing, arrow keys and row clicks go to the model, and changes to
 * its matches and selection come back through subscriptions that redraw the list. The pill is fed
 * by show_state(), which stores the outline, current section and breadcrumb; opening the outline
 * later hands the stored values to a new popover. The pill's label is fitted to the allocated
 * width in a separate step after layout.
 */
#include "quarnel/app/outline_popover_view.hpp"

#include <gtkmm/eventcontrollerkey.h>
#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <gdk/gdkkeysyms.h>

#include "quarnel/app/first_open.hpp"
#include "quarnel/app/section_path.hpp"

namespace quarnel::app::gtk {

namespace {

void set_accessible_text(Gtk::Widget& widget, GtkAccessibleProperty property,
                         const std::string& text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, text.c_str(), -1);
}

}  // namespace

OutlinePopoverView::OutlinePopoverView(std::vector<core_api::OutlineEntry> outline,
                                       std::optional<std::string> current,
                                       model::OutlinePopoverModel::Rank rank,
                                       std::function<void(const std::string&)> jump) {
  add_css_class("quarnel-outline-popover");
  // Counted before the outline is moved into the model; afterwards the vector can no longer be
  // relied on for its size.
  const std::size_t count = outline.size();
  // The model has to exist before the handlers and subscriptions below are connected, since they
  // dereference it. Its last callback lets it close this popover.
  model_ = std::make_unique<model::OutlinePopoverModel>(std::move(outline), std::move(current),
                                                        std::move(rank), std::move(jump),
                                                        [this] { popdown(); });
  filter_.set_placeholder_text("Filter headings");
  filter_.set_margin(10);
  set_accessible_text(filter_, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                      "Up and down arrows choose a heading; Return goes to it");
  filter_.signal_changed().connect([this] { model_->set_query(filter_.get_text()); });
  filter_.signal_activate().connect([this] { model_->choose(); });
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        // Returning true claims the arrow keys, so they move the selection while the focus stays
        // in the filter. Other keys return false and carry on as ordinary typing.
        if (key == GDK_KEY_Down)
          model_->move(1);
        else if (key == GDK_KEY_Up)
          model_->move(-1);
        else
          return false;
        return true;
      },
      false);
  filter_.add_controller(keys);

  list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
  list_.set_margin(6);
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    // A row's index is also its index in the matches, because rebuild_rows() appends one row per
    // match in the same order. The range check covers a row without a match.
    const auto& matches = model_->matches().peek();
    const auto i = static_cast<std::size_t>(row->get_index());
    if (i < matches.size()) model_->choose(matches[i].id);
  });
  // The height comes from the whole outline's count, not from the current matches. With minimum
  // and maximum equal, the popover does not shrink and grow while the reader filters.
  const int height = static_cast<int>(model::OutlinePopoverModel::list_height(count));
  scroller_.set_min_content_height(height);
  scroller_.set_max_content_height(height);
  scroller_.set_propagate_natural_height(true);
  scroller_.set_min_content_width(static_cast<int>(model::OutlinePopoverModel::kWidth));
  scroller_.set_max_content_width(static_cast<int>(model::OutlinePopoverModel::kMaxWidth));
  scroller_.set_child(list_);
  empty_.add_css_class("dim-label");

  box_.append(filter_);
  box_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
  box_.append(scroller_);
  box_.append(empty_);
  set_child(box_);

  subscriptions_.push_back(model_->matches().subscribe([this] { rebuild_rows(); }));
  subscriptions_.push_back(model_->selection().subscribe([this] { show_selection(); }));
  signal_show().connect([this] { filter_.grab_focus(); });
  // The first fill is made directly, once both subscriptions are in place.
  rebuild_rows();
}

// Throws the old rows away and builds one per match, then restores the selection, which went with
// the old rows. The current section gets a coloured marker class and a heading style; that is
// separate from the selected row, which the arrow keys move.
void OutlinePopoverView::rebuild_rows() {
  while (auto* child = list_.get_first_child()) list_.remove(*child);
  const auto& current = model_->current();
  for (const auto& entry : model_->matches().peek()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* marker = Gtk::make_managed<Gtk::Box>();
    marker->set_size_request(3, 14);
    marker->add_css_class("quarnel-outline-marker");
    const bool is_current = current && *current == entry.id;
    if (is_current) marker->add_css_class("current");
    auto* label = Gtk::make_managed<Gtk::Label>(entry.text);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_hexpand(true);
    if (is_current) label->add_css_class("heading");
    row->append(*marker);
    row->append(*label);
    row->set_margin_start(static_cast<int>(model::OutlinePopoverModel::indent(entry.level)) + 6);
    row->set_margin_end(6);
    row->set_size_request(-1, static_cast<int>(model::OutlinePopoverModel::kRowHeight));
    // The list box wraps the plain box in a row of its own, which is what get_row_at_index() finds
    // later.
    list_.append(*row);
  }
  const bool empty = model_->matches().peek().empty();
  empty_.set_visible(empty);
  show_selection();
}

// Copies the model's selection to the list. No selection clears the list's; an id that is not
// among the matches leaves the list as it is.
void OutlinePopoverView::show_selection() {
  const auto& selected = model_->selection().peek();
  const auto& matches = model_->matches().peek();
  if (!selected) {
    list_.unselect_all();
    return;
  }
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (matches[i].id != *selected) continue;
    if (auto* row = list_.get_row_at_index(static_cast<int>(i))) {
      list_.select_row(*row);
      // GTK 4.8 has no scroll-to for list boxes: focusing the row brings it into view
      // the least amount, and typing goes on in the filter.
      if (get_root()) {
        row->grab_focus();
        // Grabbing the focus the plain way would select the filter's text, and the next typed
        // character would replace it.
        filter_.grab_focus_without_selecting();
      }
    }
    return;
  }
}

// Builds the buttons and leaves the pill hidden: there is no breadcrumb until show_state() brings
// one.
SectionPillView::SectionPillView(Actions actions)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2), actions_(std::move(actions)) {
  add_css_class("quarnel-section-pill");
  back_.set_icon_name("go-previous-symbolic");
  back_.set_tooltip_text("Back (Ctrl+[)");
  set_accessible_text(back_, GTK_ACCESSIBLE_PROPERTY_LABEL, "Back");
  back_.signal_clicked().connect([this] {
    if (actions_.back) actions_.back();
  });
  forward_.set_icon_name("go-next-symbolic");
  forward_.set_tooltip_text("Forward (Ctrl+])");
  set_accessible_text(forward_, GTK_ACCESSIBLE_PROPERTY_LABEL, "Forward");
  forward_.signal_clicked().connect([this] {
    if (actions_.forward) actions_.forward();
  });
  crumb_label_.set_single_line_mode(true);
  crumb_icon_.set_from_icon_name("view-list-symbolic");
  crumb_content_.append(crumb_label_);
  crumb_content_.append(crumb_icon_);
  crumb_.set_child(crumb_content_);
  crumb_.set_always_show_arrow(false);
  set_accessible_text(crumb_, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Shows the outline");
  // A fresh popover per opening, with the outline and section of that moment.
  on_each_open(crumb_.gobj(), [this] { open_outline(); });
  append(back_);
  append(crumb_);
  append(forward_);
  set_visible(false);
}

// Takes the outline, section and title of the moment and redraws the pill from them. The outline
// and section are kept as copies because open_outline() needs them later, when the caller's are
// out of reach. An empty breadcrumb hides the pill.
void SectionPillView::show_state(const std::vector<core_api::OutlineEntry>& outline,
                                 const std::optional<std::string>& current,
                                 const std::string& title, bool can_go_back, bool can_go_forward) {
  outline_ = outline;
  current_ = current;
  breadcrumb_ = model::section_path::make(outline, current, title);
  set_visible(!breadcrumb_.empty());
  back_.set_sensitive(can_go_back);
  forward_.set_sensitive(can_go_forward);
  crumb_.set_tooltip_text(model::section_path::joined(breadcrumb_));
  set_accessible_text(crumb_, GTK_ACCESSIBLE_PROPERTY_LABEL,
                      model::section_path::accessible_label(breadcrumb_));
  // A hidden pill is fitted once it has a path to show: measuring its buttons and text is
  // style and font work the window's first frame need not wait for.
  if (breadcrumb_.empty()) return;
  // Fitted first as if there were room: the allocation that follows is for the full label
  // and fits it again to what the header bar gives; the width of an earlier, shorter text
  // would otherwise keep the label hidden.
  fit_label(-1);
}

void SectionPillView::size_allocate_vfunc(int width, int height, int baseline) {
  Gtk::Box::size_allocate_vfunc(width, height, baseline);
  // Changing the label inside an allocation would ask for another one; fit right after.
  if (width != fitted_width_ && !refit_.connected()) {
    // The connection doubles as the pending flag: further allocations queue nothing while it is
    // connected, and returning false disconnects it so that a later width can queue again. The
    // width is read when the idle handler runs, so the label is fitted to the latest one.
    refit_ = Glib::signal_idle().connect([this] {
      fit_label(get_width());
      return false;
    });
  }
}

// Chooses the label for a given width, or the icon when no label fits. Zero or less means
// unlimited room, set as 1 << 20 pixels. With a width of 300 and buttons of 34 each, the buttons
// take 34 + 34 + 4 + 24 = 96 and the text may use 204.
void SectionPillView::fit_label(int width) {
  // Remembered so that an allocation of the same width asks for no new fit. The -1 from
  // show_state() matches no real width, so the next allocation does queue one.
  fitted_width_ = width;
  int buttons = 0, unused = 0, nat = 0;
  back_.measure(Gtk::Orientation::HORIZONTAL, -1, unused, nat, unused, unused);
  buttons += nat;
  forward_.measure(Gtk::Orientation::HORIZONTAL, -1, unused, nat, unused, unused);
  buttons += nat + 4 + 24;  // spacing and the button's own padding
  const int room = width <= 0 ? 1 << 20 : width - buttons;
  // A layout made by the label carries its font and style, so candidates are measured as they
  // would be drawn without touching the label itself.
  auto layout = crumb_label_.create_pango_layout("");
  const auto fits = [&](const std::string& text) {
    layout->set_text(text);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    return w <= room;
  };
  const auto text = model::section_path::pill_label(breadcrumb_, fits);
  if (text) crumb_label_.set_text(*text);
  // Exactly one of label and icon is visible. When nothing fits, the label keeps its old text,
  // hidden.
  crumb_label_.set_visible(text.has_value());
  crumb_icon_.set_visible(!text.has_value());
}

void SectionPillView::open_outline() {
  // The popover gets its own copies of the outline and section, so a later show_state() does not
  // change one that is open. It is a managed widget: the menu button takes it over and lets it go
  // when the next opening sets another.
  auto* popover =
      Gtk::make_managed<OutlinePopoverView>(outline_, current_, actions_.rank, actions_.jump);
  crumb_.set_popover(*popover);
}

}  // namespace quarnel::app::gtk
