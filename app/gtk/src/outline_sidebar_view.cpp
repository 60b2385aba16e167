#include "quarnel/app/outline_sidebar_view.hpp"

#include <adwaita.h>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>

namespace quarnel::app::gtk {

OutlineSidebarView::OutlineSidebarView(Sources sources)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), s_(std::move(sources)) {
  add_css_class("quarnel-outline-sidebar");
  placeholder_ = Glib::wrap(adw_status_page_new());
  adw_status_page_set_title(ADW_STATUS_PAGE(placeholder_->gobj()), "No Headings");
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(placeholder_->gobj()), "view-list-bullet-symbolic");
  placeholder_->set_vexpand(true);
  append(*placeholder_);

  list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
  list_.add_css_class("navigation-sidebar");
  list_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
    if (syncing_ || !row) return;
    pick(row->get_index());
  });
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);

  // The level menu changes only which headings are closed.
  auto group = Gio::SimpleActionGroup::create();
  auto menu = Gio::Menu::create();
  for (int level = 1; level <= 3; ++level) {
    const std::string name = "level" + std::to_string(level);
    group->add_action(name, [this, level] { show_levels(level); });
    menu->append("Up to Level " + std::to_string(level), "outline." + name);
  }
  group->add_action("all", [this] { show_levels(0); });
  menu->append("All Levels", "outline.all");
  insert_action_group("outline", group);
  levels_.set_icon_name("view-list-bullet-symbolic");
  levels_.set_has_frame(false);
  levels_.set_tooltip_text("Show Levels");
  levels_.set_menu_model(menu);
  gtk_accessible_update_property(GTK_ACCESSIBLE(levels_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Show Levels", -1);
  bar_.append(levels_);
  bar_.set_margin_start(12);
  bar_.set_margin_end(12);
  bar_.set_margin_top(6);
  bar_.set_margin_bottom(6);
  append(bar_);

  subscriptions_.push_back(s_.outline.subscribe([this] { rebuild(); }));
  subscriptions_.push_back(s_.current_section.subscribe([this] { select_current(true); }));
  subscriptions_.push_back(s_.level_request.subscribe([this] { take_request(); }));
  take_request();
  rebuild();
}

void OutlineSidebarView::take_request() {
  const auto request = s_.level_request.peek();
  if (!request) return;
  s_.level_request.set(std::nullopt);
  collapse_.show_levels(s_.outline.peek(), *request);
  rebuild();
}

void OutlineSidebarView::show_levels(int level) {
  collapse_.show_levels(s_.outline.peek(), level);
  rebuild();
}

void OutlineSidebarView::rebuild() {
  const auto& outline = s_.outline.peek();
  placeholder_->set_visible(outline.empty());
  scroller_.set_visible(!outline.empty());
  bar_.set_visible(!outline.empty());
  syncing_ = true;
  while (Gtk::Widget* child = list_.get_first_child()) list_.remove(*child);
  rows_.clear();
  syncing_ = false;
  add_rows(model::OutlineNode::tree(outline), 0);
  select_current(false);
}

void OutlineSidebarView::add_rows(const std::vector<model::OutlineNode>& nodes, int depth) {
  for (const auto& node : nodes) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    box->set_margin_start(depth * 14);
    const bool expanded = collapse_.is_expanded(node.id);
    if (node.children) {
      auto* disclose = Gtk::make_managed<Gtk::Button>();
      disclose->set_icon_name(expanded ? "pan-down-symbolic" : "pan-end-symbolic");
      disclose->set_has_frame(false);
      disclose->set_tooltip_text(expanded ? "Collapse" : "Expand");
      disclose->signal_clicked().connect([this, id = node.id, expanded] {
        collapse_.set_expanded(id, !expanded);
        // After the click's handler has returned: the button goes away with its row. The
        // slot is tracked, so it never runs after the view is gone.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &OutlineSidebarView::rebuild));
      });
      box->append(*disclose);
    } else {
      auto* spacer = Gtk::make_managed<Gtk::Box>();
      spacer->set_size_request(24, -1);
      box->append(*spacer);
    }
    auto* label = Gtk::make_managed<Gtk::Label>(node.title);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_lines(2);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_tooltip_text(node.title);
    if (node.level == 1) label->add_css_class("heading");
    box->append(*label);
    row->set_child(*box);
    list_.append(*row);
    rows_.push_back({node.id, node.title, depth, row});
    if (node.children && expanded) add_rows(*node.children, depth + 1);
  }
}

void OutlineSidebarView::select_current(bool scroll) {
  const auto& current = s_.current_section.peek();
  syncing_ = true;
  Gtk::ListBoxRow* selected = nullptr;
  if (current)
    for (const auto& row : rows_)
      if (row.id == *current) selected = row.widget;
  if (selected)
    list_.select_row(*selected);
  else
    list_.unselect_all();
  syncing_ = false;
  if (!scroll || !selected) return;
  // Keeps the row in view without aligning it; a row hidden in a closed heading stays hidden.
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(GTK_WIDGET(selected->gobj()), GTK_WIDGET(list_.gobj()), &bounds))
    return;
  auto adjustment = scroller_.get_vadjustment();
  const double top = bounds.origin.y, bottom = bounds.origin.y + bounds.size.height;
  const double page = adjustment->get_page_size(), value = adjustment->get_value();
  if (top < value)
    adjustment->set_value(top);
  else if (bottom > value + page)
    adjustment->set_value(bottom - page);
}

void OutlineSidebarView::pick(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= rows_.size()) return;
  const std::string id = rows_[static_cast<std::size_t>(position)].id;
  if (s_.jump) s_.jump(id);
  if (s_.on_select) s_.on_select();
}

std::vector<std::string> OutlineSidebarView::visible_rows() const {
  std::vector<std::string> out;
  const auto& current = s_.current_section.peek();
  for (const auto& row : rows_)
    out.push_back(std::string(static_cast<std::size_t>(row.depth) * 2, ' ') + row.title +
                  (current && *current == row.id ? " *" : ""));
  return out;
}

}  // namespace quarnel::app::gtk
