/*
 * Shows a one-line row under a document: word count and reading time on the left, project and
 * branch at the far end. The constructor builds the widgets once and show_status then refreshes
 * them in place, so whatever one call sets, a later call must set again or clear. The texts come
 * from model::status_bar; a missing project or branch label hides that part. A shown project also
 * gets its popover refilled by fill_details.
 */
#include "quarnel/app/status_bar_view.hpp"

#include <fmt/format.h>

#include "quarnel/app/status_bar_text.hpp"

namespace quarnel::app::gtk {

namespace {

// The C call is variadic and its list must end in -1. The text goes in as a char pointer, so pass
// only properties whose value is a string.
void set_accessible_text(Gtk::Widget& widget, GtkAccessibleProperty property,
                         const std::string& text) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, text.c_str(), -1);
}

// The label is managed: the container it is appended to owns it, so a caller must append it.
Gtk::Label* dim_label(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_wrap(true);
  return label;
}

}  // namespace

StatusBarView::StatusBarView() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6) {
  add_css_class("quarnel-status-bar");
  add_css_class("caption");
  add_css_class("dim-label");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_top(4);
  set_margin_bottom(4);

  auto* dot = Gtk::make_managed<Gtk::Label>("\u00B7");
  dot->set_opacity(0.6);
  append(words_);
  append(*dot);
  append(reading_);
  // An empty box that expands takes up the spare width and pushes what follows to the far end.
  auto* spacer = Gtk::make_managed<Gtk::Box>();
  spacer->set_hexpand(true);
  append(*spacer);

  drift_icon_.set_from_icon_name("dialog-warning-symbolic");
  // The icon is kept from screen readers because the button around it gets its own spoken label in
  // show_status.
  gtk_accessible_update_state(GTK_ACCESSIBLE(drift_icon_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                              -1);
  project_content_.append(drift_icon_);
  project_content_.append(project_label_);
  project_.set_child(project_content_);
  project_.set_has_frame(false);
  project_.set_always_show_arrow(false);
  details_box_.set_margin(12);
  details_.set_child(details_box_);
  project_.set_popover(details_);
  append(project_);

  branch_dot_.set_opacity(0.6);
  append(branch_dot_);
  branch_icon_.set_from_icon_name("vcs-branch-symbolic");
  branch_box_.append(branch_icon_);
  branch_box_.append(branch_);
  append(branch_box_);
  // Starting without a status hides the project and branch parts, so they don't show empty before
  // the first real call.
  show_status(0, std::nullopt);
}

void StatusBarView::show_status(std::uint64_t words,
                                const std::optional<core_api::DocumentStatus>& status) {
  words_.set_text(model::status_bar::word_count(words));
  reading_.set_text(model::status_bar::reading_time(words));

  // A label can exist only when status does, which is why the block below may dereference status.
  const auto label = status ? model::status_bar::project_label(*status) : std::nullopt;
  project_.set_visible(label.has_value());
  if (label) {
    project_label_.set_text(*label);
    drift_icon_.set_visible(status->drift.has_value());
    // The widget lives on between calls, so the class has to be taken off again or an earlier
    // document's warning would stay.
    if (status->drift)
      project_content_.add_css_class("warning");
    else
      project_content_.remove_css_class("warning");
    project_.set_tooltip_text(model::status_bar::project_tooltip(*status));
    set_accessible_text(project_, GTK_ACCESSIBLE_PROPERTY_LABEL,
                        model::status_bar::project_accessible_label(*status));
    fill_details(*status);
  }

  const auto branch = status ? model::status_bar::branch_label(*status) : std::nullopt;
  branch_dot_.set_visible(branch.has_value());
  branch_box_.set_visible(branch.has_value());
  if (branch) {
    branch_.set_text(*branch);
    const auto tip = model::status_bar::branch_tooltip(*status);
    // The C setter is used because it accepts null, which removes the tooltip left by an earlier
    // branch.
    gtk_widget_set_tooltip_text(GTK_WIDGET(branch_box_.gobj()), tip ? tip->c_str() : nullptr);
  }
}

// Empties the popover before filling it, since repeated calls would otherwise pile up lines.
// Optional lines are left out altogether, not shown blank.
void StatusBarView::fill_details(const core_api::DocumentStatus& status) {
  while (auto* child = details_box_.get_first_child()) details_box_.remove(*child);
  auto* heading = dim_label(model::status_bar::project_label(status).value_or(""));
  heading->add_css_class("heading");
  details_box_.append(*heading);
  if (status.version_source)
    details_box_.append(*dim_label(fmt::format("Version from {}", *status.version_source)));
  for (const auto& source : status.sources) details_box_.append(*dim_label(source));
  if (status.drift) {
    auto* drift = dim_label(*status.drift);
    drift->add_css_class("warning");
    details_box_.append(*drift);
  }
  for (const auto& warning : status.warnings) details_box_.append(*dim_label(warning));
}

}  // namespace quarnel::app::gtk
