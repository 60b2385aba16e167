/*
 * Shows which documents of a folder have changed, as a list with a heading above and notes below.
 * show() clears and rebuilds the rows, and hides the view when there are no documents. documents_
 * and rows_ match the list rows in order, so a single index finds the widget, the document and its
 * text. A pressed row goes through press_row() to the open hook; rows that can't be opened are
 * struck through and inactive.
 */
#include "quarnel/app/changes_whats_new_view.hpp"

#include <glib.h>
#include <gtkmm/image.h>

#include "notes_symbols.hpp"

namespace quarnel::app::gtk {

namespace {

Gtk::Label* caption(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(valid_text(text));
  label->set_xalign(0);
  label->add_css_class("caption");
  label->add_css_class("dim-label");
  return label;
}

}  // namespace

WhatsNewView::WhatsNewView(Hooks hooks, model::DateStyle style)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), hooks_(std::move(hooks)), style_(std::move(style)) {
  set_margin(6);
  title_.set_xalign(0);
  title_.set_hexpand(true);
  title_.set_wrap(true);
  title_.add_css_class("heading");
  mark_.add_css_class("flat");
  mark_.add_css_class("caption");
  set_accessible(mark_.gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, model::kMarkAllSeen);
  mark_.set_tooltip_text(model::kMarkSeen);
  mark_.signal_clicked().connect([this] {
    if (hooks_.mark_all_seen) hooks_.mark_all_seen();
  });
  header_.append(title_);
  header_.append(mark_);
  append(header_);

  list_.add_css_class("navigation-sidebar");
  list_.set_selection_mode(Gtk::SelectionMode::NONE);
  list_.set_activate_on_single_click(true);
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row) press_row(static_cast<std::size_t>(row->get_index()));
  });
  scroller_.set_child(list_);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The list is as tall as its rows need up to the maximum of 260 pixels, and scrolls beyond that.
  scroller_.set_propagate_natural_height(true);
  scroller_.set_max_content_height(260);
  append(scroller_);
  append(footer_);
  set_visible(false);
}

void WhatsNewView::show(const std::optional<core_api::FolderChanges>& changes,
                        std::optional<std::uint64_t> since,
                        const std::optional<model::CopyWhatsNew>& copy) {
  while (auto* row = list_.get_row_at_index(0)) list_.remove(*row);
  while (auto* line = footer_.get_first_child()) footer_.remove(*line);
  // Emptied even when the view is about to be hidden, so press_row() finds no documents left over
  // from an earlier call.
  documents_.clear();
  rows_.clear();
  const bool shown = changes && !changes->documents.empty();
  set_visible(shown);
  if (!shown) return;

  title_.set_text(valid_text(model::whats_new_title(changes->since_exact, since, copy, style_)));
  documents_ = changes->documents;
  for (const auto& document : documents_) {
    const auto tree_title = hooks_.title_of ? hooks_.title_of(document.path) : std::nullopt;
    model::WhatsNewRowText text = model::whats_new_row(document, tree_title, style_);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(review_icon(text.symbol));
    box->append(*icon);
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    if (text.opens) {
      auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
      auto* title = Gtk::make_managed<Gtk::Label>(valid_text(text.title));
      title->set_xalign(0);
      title->set_ellipsize(Pango::EllipsizeMode::END);
      auto* subtitle = caption(text.subtitle);
      subtitle->set_ellipsize(Pango::EllipsizeMode::END);
      lines->append(*title);
      lines->append(*subtitle);
      box->append(*lines);
    } else {
      auto* label = Gtk::make_managed<Gtk::Label>();
      // The strike-through needs markup, so both texts are escaped first: an ampersand or angle
      // bracket in a title would otherwise be read as part of it.
      label->set_markup("<s>" + markup_escaped(text.title) + "</s> \u00B7 " +
                        markup_escaped(text.subtitle));
      label->set_xalign(0);
      label->add_css_class("dim-label");
      box->append(*label);
      row->set_activatable(false);
    }
    row->set_child(*box);
    set_accessible(row->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, valid_text(text.accessible));
    list_.append(*row);
    // Moved last, after the widgets have read it, and appended for both kinds of row, so rows_
    // ends up as long as documents_.
    rows_.push_back(std::move(text));
  }
  for (const auto& line : model::whats_new_footer(*changes, copy)) footer_.append(*caption(line));
}

std::vector<std::string> WhatsNewView::footer_lines() const {
  std::vector<std::string> lines;
  // Read back from the labels themselves, so the result is the text they hold, in order; a child
  // that is no label is passed over.
  for (auto* child = footer_.get_first_child(); child; child = child->get_next_sibling())
    if (auto* label = dynamic_cast<const Gtk::Label*>(child)) lines.push_back(label->get_text());
  return lines;
}

void WhatsNewView::press_row(std::size_t index) {
  // Checking against documents_ covers rows_ too, as both have the same length after show(). Rows
  // that don't open are refused here as well, for a caller that isn't the list.
  if (index >= documents_.size() || !rows_[index].opens) return;
  // A copy: opening may redraw the list under us.
  const core_api::ChangedDocument document = documents_[index];
  if (hooks_.open) hooks_.open(document);
}

}  // namespace quarnel::app::gtk
