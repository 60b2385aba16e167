/*
 * Shows the document's headings as a collapsible list beside the page and keeps the current
 * section selected in it. Outline changes, level requests and the disclosure buttons lead to
 * rebuild(), which flattens the heading tree into rows, compares them with the previous ones and
 * replaces the part of the store that differs. rows_ mirrors the store position for position, and
 * the selection code depends on that. syncing_ marks selection changes made by the code, so that
 * only the others reach pick() and jump. The remaining methods report the list's contents and what
 * is drawn.
 */
#include "quarnel/app/outline_sidebar_view.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/signallistitemfactory.h>
#include <nlohmann/json.hpp>

#include "row_tooltip.hpp"
#include "surface_bounds.hpp"

namespace quarnel::app::gtk {

namespace {

// Pixels of margin per nesting step: a row at depth 2 starts 28 pixels in.
constexpr int kIndent = 14;
// Width of the spacer that takes the disclosure button's place on rows without children, so that
// their titles do not start at the row's edge.
constexpr int kDiscloseWidth = 24;

// Wraps a row as a GObject, since a list store holds only objects. Its row is filled in once; a
// heading that changes gets a new item through rebuild(), and that makes the list bind it again.
class OutlineItem : public Glib::Object {
 public:
  static Glib::RefPtr<OutlineItem> create(const OutlineSidebarView::Row& row) {
    return Glib::make_refptr_for_instance(new OutlineItem(row));
  }
  OutlineSidebarView::Row row;

 private:
  explicit OutlineItem(const OutlineSidebarView::Row& r) : row(r) {}
};

// The parts of a row's widget, as the factory made them.
struct RowParts {
  Gtk::Box* box = nullptr;
  Gtk::Button* disclose = nullptr;
  Gtk::Widget* spacer = nullptr;
  Gtk::Label* label = nullptr;
};

// Finds the parts by their order, which must stay as the setup handler appends them: button,
// spacer, label. A missing or different widget leaves its pointer null, so callers check before
// use.
RowParts parts_of(Gtk::Widget* child) {
  RowParts p;
  p.box = dynamic_cast<Gtk::Box*>(child);
  if (!p.box) return p;
  Gtk::Widget* w = p.box->get_first_child();
  p.disclose = dynamic_cast<Gtk::Button*>(w);
  w = w ? w->get_next_sibling() : nullptr;
  p.spacer = w;
  w = w ? w->get_next_sibling() : nullptr;
  p.label = dynamic_cast<Gtk::Label*>(w);
  return p;
}

// Goes from the list's own item widget to the box that setup placed in it, or null if it holds
// none.
const Gtk::Box* row_box(const Gtk::Widget& item_widget) {
  for (auto* c = item_widget.get_first_child(); c; c = c->get_next_sibling())
    if (auto* box = dynamic_cast<const Gtk::Box*>(c)) return box;
  return nullptr;
}

}  // namespace

OutlineSidebarView::OutlineSidebarView(Sources sources)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), s_(std::move(sources)) {
  add_css_class("quarnel-outline-sidebar");
  placeholder_ = Glib::wrap(adw_status_page_new());
  adw_status_page_set_title(ADW_STATUS_PAGE(placeholder_->gobj()), "No Headings");
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(placeholder_->gobj()), "view-list-bullet-symbolic");
  placeholder_->set_vexpand(true);
  append(*placeholder_);

  store_ = Gio::ListStore<Glib::Object>::create();
  selection_ = Gtk::SingleSelection::create(store_);
  // The list must be able to have no selection: the current section may be unset or lie inside a
  // closed heading. Autoselect would pick a row by itself.
  selection_->set_autoselect(false);
  selection_->set_can_unselect(true);
  selection_->signal_selection_changed().connect([this](guint, guint) {
    // Changes made by rebuild() and select_current() stop here. Without this, following the
    // reader's scrolling would itself cause a jump.
    if (syncing_) return;
    const guint selected = selection_->get_selected();
    if (selected != GTK_INVALID_LIST_POSITION) pick(static_cast<int>(selected));
  });

  auto factory = Gtk::SignalListItemFactory::create();
  // Builds an empty row widget that the list reuses for different headings. Button and spacer are
  // both made here because the same widget may show a heading with children now and one without
  // later.
  factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& li) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* disclose = Gtk::make_managed<Gtk::Button>();
    disclose->set_has_frame(false);
    // The list item owns the button, so it is there whenever the button is clicked.
    disclose->signal_clicked().connect([this, item = li.get()] {
      // Looked up at the click rather than at setup, because the widget may have been bound to
      // another heading since.
      auto row = std::dynamic_pointer_cast<OutlineItem>(item->get_item());
      if (!row) return;
      // After the click's handler has returned: the rows change under the button. The slot
      // is tracked, so it never runs after the view is gone.
      Glib::signal_idle().connect_once(
          sigc::bind(sigc::mem_fun(*this, &OutlineSidebarView::toggle), row->row.id));
    });
    box->append(*disclose);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(kDiscloseWidth, -1);
    box->append(*spacer);
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_lines(2);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    // The title takes the row's width and wraps only there.
    label->set_hexpand(true);
    box->append(*label);
    li->set_child(*box);
  });
  // Fills a reused widget, so whatever an earlier heading may have left has to be overwritten.
  // That is why the heading class is also removed and both visibilities are set; the icon and
  // tooltip can stay stale while the button is hidden.
  factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& li) {
    auto item = std::dynamic_pointer_cast<OutlineItem>(li->get_item());
    const RowParts p = parts_of(li->get_child());
    if (!item || !p.disclose || !p.spacer || !p.label) return;
    const Row& row = item->row;
    p.box->set_margin_start(row.depth * kIndent);
    p.disclose->set_visible(row.children);
    p.spacer->set_visible(!row.children);
    if (row.children) {
      const char* what = row.expanded ? "Collapse" : "Expand";
      p.disclose->set_icon_name(row.expanded ? "pan-down-symbolic" : "pan-end-symbolic");
      set_row_tooltip(GTK_WIDGET(p.disclose->gobj()), what);
      gtk_accessible_update_property(GTK_ACCESSIBLE(p.disclose->gobj()),
                                     GTK_ACCESSIBLE_PROPERTY_LABEL, what, -1);
      gtk_accessible_update_state(GTK_ACCESSIBLE(p.disclose->gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                  row.expanded ? TRUE : FALSE, -1);
    }
    p.label->set_text(row.title);
    set_row_tooltip(GTK_WIDGET(p.label->gobj()), row.title);
    if (row.heading)
      p.label->add_css_class("heading");
    else
      p.label->remove_css_class("heading");
  });
  list_.set_factory(factory);
  list_.set_model(selection_);
  list_.add_css_class("navigation-sidebar");
  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  // With no horizontal scrolling, rows are held to the sidebar's width and long titles wrap or end
  // in an ellipsis.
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
  // Level 0 stands for no limit here, next to the limits 1 to 3 above.
  group->add_action("all", [this] { show_levels(0); });
  menu->append("All Levels", "outline.all");
  // The group's name is the prefix of the menu's action names, as in "outline.level2"; the two
  // must match.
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
  // A request may have been set before this view subscribed, so it is looked for once by hand.
  take_request();
  rebuild();
}

// Applies a pending level request once. It is cleared before it is acted on, so a notification
// caused by the clearing finds nothing and returns.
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

// Works by id, not by position: the call comes from an idle handler, and the rows may have moved
// since the click.
void OutlineSidebarView::toggle(const std::string& id) {
  collapse_.set_expanded(id, !collapse_.is_expanded(id));
  rebuild();
}

// Brings the store in line with the outline and the closed headings, then selects the current
// section again without scrolling.
void OutlineSidebarView::rebuild() {
  const auto& outline = s_.outline.peek();
  placeholder_->set_visible(outline.empty());
  scroller_.set_visible(!outline.empty());
  bar_.set_visible(!outline.empty());
  std::vector<Row> rows;
  rows.reserve(outline.size());
  add_rows(model::OutlineNode::tree(outline), 0, rows);
  // Only the rows that changed are replaced: the list keeps its place, and a heading
  // opened or closed keeps the rows above and below it.
  std::size_t same_start = 0;
  while (same_start < rows.size() && same_start < rows_.size() &&
         rows[same_start] == rows_[same_start])
    ++same_start;
  // Suppose the old rows are A, B, C and opening B gives A, B', b1, C, where B' differs from B.
  // One row matches at the start and one at the end, so one is removed at position 1 and two are
  // added. Limiting the count to what the start left over keeps the two runs from overlapping:
  // going from A, A to A removes one row, not none.
  std::size_t same_end = 0;
  while (same_end < rows.size() - same_start && same_end < rows_.size() - same_start &&
         rows[rows.size() - 1 - same_end] == rows_[rows_.size() - 1 - same_end])
    ++same_end;
  std::vector<Glib::RefPtr<Glib::Object>> added;
  added.reserve(rows.size() - same_start - same_end);
  for (std::size_t i = same_start; i < rows.size() - same_end; ++i)
    added.push_back(OutlineItem::create(rows[i]));
  // Replacing rows can move or drop the selection, which must not count as a pick.
  syncing_ = true;
  if (!added.empty() || rows_.size() != rows.size())
    store_->splice(static_cast<guint>(same_start),
                   static_cast<guint>(rows_.size() - same_start - same_end), added);
  syncing_ = false;
  // Has to come before select_current(), which looks up positions in rows_ and applies them to the
  // store.
  rows_ = std::move(rows);
  select_current(false);
}

// Walks the tree depth first, so children follow their parent directly. The children of a closed
// heading are skipped with everything below them. Depth counts nesting in the tree, not the
// heading's level: a level 3 heading at the root gets depth 0.
void OutlineSidebarView::add_rows(const std::vector<model::OutlineNode>& nodes, int depth,
                                  std::vector<Row>& out) {
  for (const auto& node : nodes) {
    const bool expanded = collapse_.is_expanded(node.id);
    out.push_back(
        {node.id, node.title, depth, node.level == 1, node.children.has_value(), expanded});
    if (node.children && expanded) add_rows(*node.children, depth + 1, out);
  }
}

// Selects the row of the current section, or none if it is unset or not among the rows. Scrolling
// is asked for when the section changes, but not after a rebuild, where it would move the list
// under a reader who just opened a heading.
void OutlineSidebarView::select_current(bool scroll) {
  const auto& current = s_.current_section.peek();
  guint selected = GTK_INVALID_LIST_POSITION;
  if (current)
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].id == *current) {
        selected = static_cast<guint>(i);
        break;
      }
  syncing_ = true;
  if (selection_->get_selected() != selected) selection_->set_selected(selected);
  syncing_ = false;
  // Keeps the row in view without aligning it; a row hidden in a closed heading stays hidden.
  if (scroll && selected != GTK_INVALID_LIST_POSITION)
    gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", selected);
}

void OutlineSidebarView::pick(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= rows_.size()) return;
  // Copied, because the jump may change the outline or section and a rebuild would replace rows_
  // while the id is in use.
  const std::string id = rows_[static_cast<std::size_t>(position)].id;
  if (s_.jump) s_.jump(id);
  if (s_.on_select) s_.on_select();
}

// One line per row, indented by two spaces per depth, with the current section starred: "Setup" at
// depth 1 gives "  Setup *".
std::vector<std::string> OutlineSidebarView::visible_rows() const {
  std::vector<std::string> out;
  const auto& current = s_.current_section.peek();
  for (const auto& row : rows_)
    out.push_back(std::string(static_cast<std::size_t>(row.depth) * 2, ' ') + row.title +
                  (current && *current == row.id ? " *" : ""));
  return out;
}

// Counts the row widgets that exist at the moment, which can be fewer than the rows: the list
// makes widgets for the area around the view and reuses them.
int OutlineSidebarView::row_widgets() const {
  int n = 0;
  for (auto* c = list_.get_first_child(); c; c = c->get_next_sibling())
    if (row_box(*c)) ++n;
  return n;
}

// Describes the rows that can be seen, from top to bottom, with their text, state and bounds.
// Positions are taken relative to the scroller: a row at -10 with height 30 still shows its lower
// 20 pixels and counts, while one at -30 ends exactly at the edge and does not.
nlohmann::json OutlineSidebarView::drawn_rows() const {
  std::vector<std::pair<double, nlohmann::json>> found;
  for (auto* c = list_.get_first_child(); c; c = c->get_next_sibling()) {
    const Gtk::Box* box = row_box(*c);
    if (!box || !c->get_mapped()) continue;
    const RowParts p = parts_of(const_cast<Gtk::Box*>(box));
    // Only what lies in the scrolled area: the list keeps rows just outside it ready.
    graphene_rect_t r;
    if (!p.label ||
        !gtk_widget_compute_bounds(const_cast<GtkWidget*>(c->gobj()),
                                   const_cast<GtkWidget*>(scroller_.Gtk::Widget::gobj()), &r) ||
        r.origin.y + r.size.height <= 0 || r.origin.y >= scroller_.get_height())
      continue;
    const bool selected =
        (c->get_state_flags() & Gtk::StateFlags::SELECTED) == Gtk::StateFlags::SELECTED;
    found.emplace_back(
        r.origin.y,
        nlohmann::json{
            {"text", p.label->get_text().raw()},
            {"tooltip", p.label->get_has_tooltip() ? row_tooltip(GTK_WIDGET(p.label->gobj()))
                                                   : std::string_view()},
            {"selected", selected},
            {"bounds", surface_bounds(*p.label)},
            {"row", surface_bounds(*c)},
            {"disclose", p.disclose && p.disclose->get_visible() ? surface_bounds(*p.disclose)
                                                                 : nlohmann::json(nullptr)}});
  }
  // The widgets' order among the list's children need not be their order on screen, so the
  // vertical position decides.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::json out = nlohmann::json::array();
  for (auto& [y, row] : found) out.push_back(std::move(row));
  return out;
}

}  // namespace quarnel::app::gtk
