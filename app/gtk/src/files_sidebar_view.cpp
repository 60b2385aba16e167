#include "quarnel/app/files_sidebar_view.hpp"

#include <adwaita.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treeexpander.h>

#include "quarnel/app/file_node_actions.hpp"

namespace quarnel::app {

namespace {

// One row of the tree as the list model holds it.
class FileRow : public Glib::Object {
 public:
  static Glib::RefPtr<FileRow> create(const FileNode& node) {
    return Glib::make_refptr_for_instance(new FileRow(node));
  }
  TreeItem item;
  std::vector<FileNode> children;
  bool is_section() const { return item.kind == TreeItemKind::section; }

 private:
  explicit FileRow(const FileNode& node) : item(node.item), children(node.children) {}
};

Glib::RefPtr<Gio::ListStore<Glib::Object>> store_of(const std::vector<FileNode>& nodes) {
  auto store = Gio::ListStore<Glib::Object>::create();
  for (const auto& n : nodes) store->append(FileRow::create(n));
  return store;
}

Glib::RefPtr<FileRow> row_at(const Glib::RefPtr<Gtk::TreeListModel>& model, guint position) {
  auto row = model->get_row(position);
  if (!row) return {};
  return std::dynamic_pointer_cast<FileRow>(row->get_item());
}

Gtk::Label* caption(Gtk::Label& label) {
  label.add_css_class("caption");
  label.add_css_class("dim-label");
  label.set_xalign(0);
  label.set_wrap(true);
  label.set_margin_start(10);
  label.set_margin_end(10);
  label.set_margin_top(4);
  label.set_margin_bottom(4);
  return &label;
}

}  // namespace

FilesSidebarView::FilesSidebarView(Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), actions_(std::move(actions)) {
  add_css_class("quarnel-files-sidebar");
  append(*caption(navigation_));
  append(*caption(truncated_));
  navigation_.set_visible(false);
  truncated_.set_visible(false);

  roots_ = Gio::ListStore<Glib::Object>::create();
  tree_model_ = Gtk::TreeListModel::create(
      roots_,
      [](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
        auto row = std::dynamic_pointer_cast<FileRow>(item);
        if (!row || !row->is_section()) return {};
        return store_of(row->children);
      },
      false, false);
  selection_ = Gtk::SingleSelection::create(tree_model_);
  selection_->set_autoselect(false);
  selection_->set_can_unselect(true);
  selection_->signal_selection_changed().connect([this](guint, guint) { picked(); });

  auto factory = Gtk::SignalListItemFactory::create();
  factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& li) {
    auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    box->append(*Gtk::make_managed<Gtk::Image>());
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    box->append(*label);
    expander->set_child(*box);
    li->set_child(*expander);
  });
  factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& li) {
    auto* expander = dynamic_cast<Gtk::TreeExpander*>(li->get_child());
    auto list_row = std::dynamic_pointer_cast<Gtk::TreeListRow>(li->get_item());
    if (!expander || !list_row) return;
    expander->set_list_row(list_row);
    auto row = std::dynamic_pointer_cast<FileRow>(list_row->get_item());
    auto* box = dynamic_cast<Gtk::Box*>(expander->get_child());
    if (!row || !box) return;
    auto* icon = dynamic_cast<Gtk::Image*>(box->get_first_child());
    auto* label = dynamic_cast<Gtk::Label*>(icon ? icon->get_next_sibling() : nullptr);
    if (!icon || !label) return;
    icon->set_from_icon_name(std::string(files_sidebar::row_icon(row->item)));
    // Names may hold newlines or right-to-left text: shown whole, on one line.
    label->set_single_line_mode(true);
    label->set_text(row->item.title);
    if (row->item.missing)
      label->add_css_class("dim-label");
    else
      label->remove_css_class("dim-label");
    box->set_tooltip_text(row->item.path.value_or(""));
  });
  list_.set_factory(factory);
  list_.set_model(selection_);
  list_.add_css_class("navigation-sidebar");
  list_.signal_activate().connect([this](guint) { picked(); });

  // Control held at the press opens a tab; the selection change follows the press.
  auto click = Gtk::GestureClick::create();
  click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  click->signal_pressed().connect([this, c = click.get()](int, double, double) {
    control_held_ = (c->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                    Gdk::ModifierType::CONTROL_MASK;
  });
  list_.add_controller(click);

  scroller_.set_child(list_);
  scroller_.set_vexpand(true);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  append(scroller_);

  auto* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page),
                            std::string(files_sidebar::empty_folder_title).c_str());
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), "folder-symbolic");
  empty_ = Glib::wrap(page);
  empty_->set_vexpand(true);
  empty_->set_visible(false);
  append(*empty_);
}

void FilesSidebarView::show_tree(const std::optional<WorkspaceTree>& tree,
                                 const std::vector<FileNode>& nodes) {
  tree_ = tree;
  const auto note = files_sidebar::navigation_note(tree);
  navigation_.set_text(note.value_or(""));
  navigation_.set_visible(note.has_value());
  const auto cut = files_sidebar::truncation_note(tree);
  truncated_.set_text(cut.value_or(""));
  truncated_.set_visible(cut.has_value());

  const auto area = files_sidebar::main_area(tree, false);
  scroller_.set_visible(area == files_sidebar::MainArea::tree);
  empty_->set_visible(area != files_sidebar::MainArea::tree);

  updating_ = true;
  std::vector<Glib::RefPtr<Glib::Object>> rows;
  rows.reserve(nodes.size());
  for (const auto& n : nodes) rows.push_back(FileRow::create(n));
  roots_->splice(0, roots_->get_n_items(), rows);
  updating_ = false;
  show_current(current_);
}

void FilesSidebarView::show_current(const std::optional<std::string>& id) {
  current_ = id;
  updating_ = true;
  guint found = GTK_INVALID_LIST_POSITION;
  if (id) {
    for (guint i = 0; i < tree_model_->get_n_items(); ++i) {
      if (auto row = row_at(tree_model_, i); row && row->item.id == *id) {
        found = i;
        break;
      }
    }
  }
  selection_->set_selected(found);
  updating_ = false;
}

void FilesSidebarView::picked() {
  if (updating_) return;
  const bool new_tab = std::exchange(control_held_, false);
  const auto row = row_at(tree_model_, selection_->get_selected());
  if (!row) return;
  if (current_ && row->item.id == *current_) {
    if (actions_.on_open) actions_.on_open();
    return;
  }
  const auto what = files_sidebar::activate(row->item, new_tab, actions_.has_tab_opener);
  switch (what.kind) {
    case files_sidebar::Activation::Kind::none:
      break;
    case files_sidebar::Activation::Kind::open_in_place:
    case files_sidebar::Activation::Kind::open_in_tab:
      if (actions_.open)
        actions_.open(what.target, what.kind == files_sidebar::Activation::Kind::open_in_tab);
      if (what.kind == files_sidebar::Activation::Kind::open_in_place && actions_.on_open)
        actions_.on_open();
      break;
    case files_sidebar::Activation::Kind::open_external:
      if (actions_.open_external) actions_.open_external(what.target);
      break;
  }
  // The highlighted row stays the open document's; a tab or a section leaves it as it was.
  show_current(current_);
}

void FilesSidebarView::pick(unsigned position, bool new_tab) {
  control_held_ = new_tab;
  // Picking the row already selected changes no selection; it is a pick all the same.
  if (selection_->get_selected() == position)
    picked();
  else
    selection_->set_selected(position);
}

std::vector<std::string> FilesSidebarView::visible_rows() const {
  std::vector<std::string> out;
  for (guint i = 0; i < tree_model_->get_n_items(); ++i) {
    auto list_row = tree_model_->get_row(i);
    auto row = list_row ? std::dynamic_pointer_cast<FileRow>(list_row->get_item()) : nullptr;
    if (row) out.push_back(std::string(list_row->get_depth() * 2, ' ') + row->item.title);
  }
  return out;
}

}  // namespace quarnel::app
