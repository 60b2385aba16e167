/*
 * Shows a folder's tree in a sidebar, with a request's changes above it and received files below,
 * and turns presses on the rows into calls on the Actions callbacks. Tree rows are FileRow objects
 * in roots_, which tree_model_ flattens and selection_ wraps for the list. Mouse, keyboard and
 * pick() all reach picked(), which hands the row to carry_out(); request rows are looked up as
 * tree items and join at carry_out(), while received rows go straight to their own callback.
 * updating_ marks selection changes made by the code itself, so that they are not taken for picks,
 * and current_ is the id whose row stays highlighted.
 */
#include "quarnel/app/files_sidebar_view.hpp"

#include <adwaita.h>
#include <glib.h>

#include <algorithm>

#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treeexpander.h>

#include "notes_symbols.hpp"
#include "surface_bounds.hpp"
#include "row_tooltip.hpp"
#include "quarnel/app/file_node_actions.hpp"

namespace quarnel::app::gtk {

namespace {

// One row of the tree as the list model holds it.
class FileRow : public Glib::Object {
 public:
  // The new object already carries one reference, and make_refptr_for_instance takes that one over
  // without adding another.
  static Glib::RefPtr<FileRow> create(const docfiles::FileNode& node) {
    return Glib::make_refptr_for_instance(new FileRow(node));
  }
  core_api::TreeItem item;
  std::vector<docfiles::FileNode> children;
  bool is_section() const { return item.kind == core_api::TreeItemKind::section; }

 private:
  // Copies the node with its children, so a row does not depend on the vector it was built from.
  explicit FileRow(const docfiles::FileNode& node) : item(node.item), children(node.children) {}
};

// Builds one level of rows. Deeper levels wait in each row's children until the tree model asks
// for them.
Glib::RefPtr<Gio::ListStore<Glib::Object>> store_of(const std::vector<docfiles::FileNode>& nodes) {
  auto store = Gio::ListStore<Glib::Object>::create();
  for (const auto& n : nodes) store->append(FileRow::create(n));
  return store;
}

// The position counts rows of the flattened tree, not entries of roots_. The model yields
// TreeListRow wrappers, so the FileRow is one step further in. A position past the end,
// GTK_INVALID_LIST_POSITION included, gives null, which callers treat as no row.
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

// A row of an icon and one line of text; `markup` is already escaped.
Gtk::ListBoxRow* icon_row(const char* symbol, const std::string& text, bool markup) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(review_icon(symbol));
  box->append(*icon);
  auto* label = Gtk::make_managed<Gtk::Label>();
  // Markup goes to the label as it is, so the caller has to escape any path inside it; plain text
  // passes through valid_text here instead.
  if (markup)
    label->set_markup(text);
  else
    label->set_text(valid_text(text));
  label->set_xalign(0);
  label->set_single_line_mode(true);
  // Cutting in the middle keeps both the start of a long path and the file name at its end
  // readable.
  label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  box->append(*label);
  auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
  row->set_child(*box);
  return row;
}

// The text of an icon row's label, as the reader sees it (markup read as shown).
std::string row_text(const Gtk::ListBoxRow* row) {
  // Relies on the shape icon_row() builds: the row's child is a box and the label is one of that
  // box's children. A null row or a row without a label gives an empty string.
  const Gtk::Widget* box = row ? row->get_child() : nullptr;
  for (auto* c = box ? box->get_first_child() : nullptr; c; c = c->get_next_sibling())
    if (auto* label = dynamic_cast<const Gtk::Label*>(c)) return label->get_text();
  return {};
}

// Takes the first row until none is left, since each removal shifts the remaining indexes down.
void clear(Gtk::ListBox& list) {
  while (auto* row = list.get_row_at_index(0)) list.remove(*row);
}

void clear(Gtk::Box& box) {
  while (auto* child = box.get_first_child()) box.remove(*child);
}

Gtk::Label* caption_line(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->add_css_class("caption");
  label->add_css_class("dim-label");
  label->set_margin_start(10);
  return label;
}

void sidebar_list(Gtk::ListBox& list, Gtk::ScrolledWindow& scroller) {
  list.add_css_class("navigation-sidebar");
  // Rows act like buttons: a single click activates them and no selection is kept, so these lists
  // never compete with the tree's highlight.
  list.set_selection_mode(Gtk::SelectionMode::NONE);
  list.set_activate_on_single_click(true);
  scroller.set_child(list);
  scroller.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The scroller asks for the height of its rows and grows with them until the maximum set by the
  // caller; beyond that it scrolls.
  scroller.set_propagate_natural_height(true);
}

Gtk::Label* section_header(Gtk::Label& label) {
  label.set_xalign(0);
  label.add_css_class("heading");
  label.set_margin_start(10);
  label.set_margin_top(6);
  return &label;
}

}  // namespace

// The append calls fix the order from top to bottom. Parts that depend on data start hidden and
// are shown by show_tree(), show_request() and show_received().
FilesSidebarView::FilesSidebarView(Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), actions_(std::move(actions)) {
  add_css_class("quarnel-files-sidebar");
  append(*caption(navigation_));
  append(*caption(truncated_));
  navigation_.set_visible(false);
  truncated_.set_visible(false);

  // The request's changes, above the tree.
  request_box_.append(*section_header(request_title_));
  sidebar_list(request_list_, request_scroller_);
  request_scroller_.set_max_content_height(260);
  request_box_.append(request_scroller_);
  request_box_.append(request_footer_);
  request_box_.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
  request_box_.set_visible(false);
  append(request_box_);
  // The row index doubles as the index into the changed paths, because show_request() adds those
  // rows first. The exchange clears the Control flag as it is read, so a later activation from the
  // keyboard does not inherit it.
  request_list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row)
      press_request_row(static_cast<std::size_t>(row->get_index()),
                        std::exchange(request_control_held_, false));
  });
  auto request_click = Gtk::GestureClick::create();
  // The capture phase lets this handler run before the list handles the press, so the flag is set
  // by the time the row is activated.
  request_click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  // The handler holds a raw pointer to its own gesture; a RefPtr here would form a cycle that
  // keeps the gesture alive. The list owns the gesture once the controller is added.
  request_click->signal_pressed().connect([this, c = request_click.get()](int, double, double) {
    request_control_held_ = (c->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                            Gdk::ModifierType::CONTROL_MASK;
  });
  request_list_.add_controller(request_click);

  roots_ = Gio::ListStore<Glib::Object>::create();
  // The callback supplies the children of a row when it is expanded. Null makes a file a leaf,
  // while a section without children still gets an empty store and stays a section. The first
  // false keeps the TreeListRow wrappers that row_at() and the expander need; the second leaves
  // sections collapsed at first.
  tree_model_ = Gtk::TreeListModel::create(
      roots_,
      [](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
        auto row = std::dynamic_pointer_cast<FileRow>(item);
        if (!row || !row->is_section()) return {};
        return store_of(row->children);
      },
      false, false);
  selection_ = Gtk::SingleSelection::create(tree_model_);
  // Without these two settings the model could select a row by itself or refuse to have none
  // selected, and show_current() needs the empty selection when no row matches.
  selection_->set_autoselect(false);
  selection_->set_can_unselect(true);
  selection_->signal_selection_changed().connect([this](guint, guint) { picked(); });

  auto factory = Gtk::SignalListItemFactory::create();
  // Setup builds the widgets of a list item once, and bind fills them each time the item is given
  // a row. Bind finds the icon and label by their place in this structure, so both handlers have
  // to change together.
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
    // The expander takes the indentation and the arrow from the list row, so this must be the
    // TreeListRow and not the FileRow within it.
    expander->set_list_row(list_row);
    auto row = std::dynamic_pointer_cast<FileRow>(list_row->get_item());
    auto* box = dynamic_cast<Gtk::Box*>(expander->get_child());
    if (!row || !box) return;
    auto* icon = dynamic_cast<Gtk::Image*>(box->get_first_child());
    auto* label = dynamic_cast<Gtk::Label*>(icon ? icon->get_next_sibling() : nullptr);
    if (!icon || !label) return;
    icon->set_from_icon_name(std::string(model::files_sidebar::row_icon(row->item)));
    // Names may hold newlines or right-to-left text: shown whole, on one line.
    label->set_single_line_mode(true);
    label->set_text(row->item.title);
    // List items are reused for other rows, so the class has to be removed as well as added;
    // otherwise a row could keep the dimming of a missing file shown there before.
    if (row->item.missing)
      label->add_css_class("dim-label");
    else
      label->remove_css_class("dim-label");
    set_row_tooltip(GTK_WIDGET(box->gobj()), row->item.path.value_or(""));
  });
  list_.set_factory(factory);
  list_.set_model(selection_);
  list_.add_css_class("navigation-sidebar");
  // Activating the row that is already selected changes no selection, so this signal is what
  // brings such a press to picked().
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

  // Files received into the folder, under the tree or alone in its place.
  auto* received_title = Gtk::make_managed<Gtk::Label>(model::kReceivedTitle);
  received_box_.append(*section_header(*received_title));
  sidebar_list(received_list_, received_scroller_);
  received_box_.append(received_scroller_);
  received_box_.set_visible(false);
  append(received_box_);
  received_list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row) press_received_row(static_cast<std::size_t>(row->get_index()));
  });

  auto* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page),
                            std::string(model::files_sidebar::empty_folder_title).c_str());
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), "folder-symbolic");
  empty_ = Glib::wrap(page);
  empty_->set_vexpand(true);
  empty_->set_visible(false);
  append(*empty_);
}

// Replaces all root rows with new objects, so sections come back collapsed. Replacing them also
// disturbs the selection, hence updating_ around the splice and the call to show_current()
// afterwards, which finds the highlighted row again by its id.
void FilesSidebarView::show_tree(const std::optional<core_api::WorkspaceTree>& tree,
                                 const std::vector<docfiles::FileNode>& nodes) {
  tree_ = tree;
  const auto note = model::files_sidebar::navigation_note(tree);
  navigation_.set_text(note.value_or(""));
  navigation_.set_visible(note.has_value());
  const auto cut = model::files_sidebar::truncation_note(tree);
  truncated_.set_text(cut.value_or(""));
  truncated_.set_visible(cut.has_value());
  show_main_area();

  updating_ = true;
  std::vector<Glib::RefPtr<Glib::Object>> rows;
  rows.reserve(nodes.size());
  for (const auto& n : nodes) rows.push_back(FileRow::create(n));
  roots_->splice(0, roots_->get_n_items(), rows);
  updating_ = false;
  show_current(current_);
}

// Decides which part fills the sidebar from tree_ and received_, so both must be up to date before
// the call. It runs after either of them changes.
void FilesSidebarView::show_main_area() {
  const auto area = model::files_sidebar::main_area(tree_, !received_.empty());
  scroller_.set_visible(area == model::files_sidebar::MainArea::tree);
  empty_->set_visible(area == model::files_sidebar::MainArea::empty_folder);
  received_box_.set_visible(!received_.empty() &&
                            area != model::files_sidebar::MainArea::empty_folder);
  // Under the tree the list keeps to a few rows; alone it takes the whole sidebar.
  const bool alone = area == model::files_sidebar::MainArea::received_only;
  // A maximum of -1 means no limit, so the list can fill the sidebar when it stands alone.
  received_scroller_.set_max_content_height(alone ? -1 : 260);
  received_scroller_.set_vexpand(alone);
  received_box_.set_vexpand(alone);
}

// Changed paths are added before removed ones, and press_request_row() relies on it. With three
// changed and two removed paths, rows 0 to 2 match changed[0] to changed[2], and rows 3 and 4 fail
// its range check. An equal request returns early and leaves the drawn rows alone; an empty one
// clears and hides the box.
void FilesSidebarView::show_request(const std::optional<Request>& request) {
  if (request == request_) return;
  request_ = request;
  clear(request_list_);
  clear(request_footer_);
  request_box_.set_visible(request_.has_value());
  if (!request_) return;
  request_title_.set_text(valid_text(request_->title));
  for (const auto& path : request_->changes.changed) {
    auto* row = icon_row("doc.text", path, false);
    set_accessible(row->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, valid_text(path));
    request_list_.append(*row);
  }
  for (const auto& path : request_->changes.removed) {
    // The path is escaped because this row is read as markup, where a name containing "&" or "<"
    // would otherwise break the parsing.
    auto* row = icon_row(
        "minus.circle",
        "<s>" + markup_escaped(path) + "</s> \u00B7 " + std::string(model::kRemoved), true);
    row->get_child()->add_css_class("dim-label");
    row->set_activatable(false);
    // Gives assistive technology the removal in words, since the strikethrough is purely visual.
    set_accessible(row->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL,
                   valid_text(model::removed_label(path)));
    request_list_.append(*row);
  }
  if (const auto others = model::other_files_line(request_->changes.other_count); !others.empty())
    request_footer_.append(*caption_line(others));
  if (request_->files_capped) request_footer_.append(*caption_line(model::kMoreNotListed));
  enable_request_rows();
}

// A changed path can be pressed when item_for finds an item for it now; without that callback
// every changed row is disabled. Rows are addressed by index, so they must already be in the list.
// It touches nothing but their state and can be run again on rows already drawn.
void FilesSidebarView::enable_request_rows() {
  if (!request_) return;
  for (std::size_t i = 0; i < request_->changes.changed.size(); ++i) {
    Gtk::ListBoxRow* row = request_list_.get_row_at_index(static_cast<int>(i));
    if (!row) break;
    const bool found = actions_.item_for && actions_.item_for(request_->changes.changed[i]);
    row->set_sensitive(found);
    row->set_activatable(found);
  }
}

// received_ and the list rows are replaced together because press_received_row() uses a row's
// index to find its file. Going from no files to some, or back, can change the main area, so that
// is worked out again at the end.
void FilesSidebarView::show_received(std::vector<files::ReceivedFile> files) {
  if (files == received_) return;
  received_ = std::move(files);
  clear(received_list_);
  for (const auto& file : received_) {
    auto* row = icon_row(model::received_symbol(file.kind), file.relative_path, false);
    set_accessible(row->gobj(), GTK_ACCESSIBLE_PROPERTY_LABEL, valid_text(file.relative_path));
    received_list_.append(*row);
  }
  show_main_area();
}

// Lists the folder in the background and shows the result through the main executor. The job
// copies folder but holds received by reference, so received has to outlive the job.
void FilesSidebarView::list_received(const files::ReceivedFiles& received, const files::Url& folder,
                                     runtime::BackgroundPool& pool, runtime::Executor& main) {
  // Numbers each request so that the latest one wins: if listing 1 finishes after listing 2 was
  // started, 1 no longer equals received_listing_ and its result is dropped.
  const std::uint64_t listing = ++received_listing_;
  runtime::run_in_background(
      pool, runtime::Priority::utility, main,
      [&received, folder] { return received.list(folder, model::kReceivedLimit); },
      [this, alive = std::weak_ptr<bool>(alive_),
       listing](std::optional<std::vector<files::ReceivedFile>> files) {
        // The alive check has to come first, because reading received_listing_ goes through this,
        // which may be gone by then. A listing that gave no value is shown as an empty list.
        if (alive.expired() || listing != received_listing_) return;
        show_received(files.value_or(std::vector<files::ReceivedFile>{}));
      });
}

void FilesSidebarView::press_request_row(std::size_t index, bool new_tab) {
  if (!request_ || index >= request_->changes.changed.size() || !actions_.item_for) return;
  // Looked up again: the tree may have changed since the row was drawn.
  if (const auto item = actions_.item_for(request_->changes.changed[index]))
    carry_out(*item, new_tab);
}

void FilesSidebarView::press_received_row(std::size_t index) {
  if (index >= received_.size() || !actions_.open_received) return;
  // Works on a copy, because the callback may lead to show_received(), which would replace the
  // vector while a reference into it was in use.
  const files::ReceivedFile file = received_[index];
  actions_.open_received(file);
}

// Lists the title, changed paths, removed paths and footer lines in display order. The changed
// rows are read from the widgets, so the result reflects what enable_request_rows() last set, with
// " (disabled)" after rows that cannot be pressed.
std::vector<std::string> FilesSidebarView::request_lines() const {
  std::vector<std::string> out;
  if (!request_) return out;
  out.push_back(request_title_.get_text());
  for (std::size_t i = 0; i < request_->changes.changed.size(); ++i) {
    const auto* row = request_list_.get_row_at_index(static_cast<int>(i));
    out.push_back(row_text(row) + (row && row->get_sensitive() ? "" : " (disabled)"));
  }
  for (const auto& path : request_->changes.removed) out.push_back(model::removed_label(path));
  for (auto* child = request_footer_.get_first_child(); child; child = child->get_next_sibling())
    if (auto* label = dynamic_cast<const Gtk::Label*>(child)) out.push_back(label->get_text());
  return out;
}

// A hidden box gives an empty result even if rows are still in the list, as when the main area is
// the empty folder page.
std::vector<std::string> FilesSidebarView::received_rows() const {
  std::vector<std::string> out;
  if (!received_box_.get_visible()) return out;
  for (int i = 0; const auto* row = received_list_.get_row_at_index(i); ++i)
    out.push_back(row_text(row));
  return out;
}

std::vector<std::string> FilesSidebarView::received_bounds() const {
  std::vector<std::string> out;
  if (!received_box_.get_visible()) return out;
  for (int i = 0; const auto* row = received_list_.get_row_at_index(i); ++i)
    out.push_back(surface_bounds(*row).dump());
  return out;
}

// The id is stored even when no row has it, so a later show_tree() can try again. The search
// covers the flattened rows, which leave out the children of collapsed sections; with no match the
// selection is cleared. Callers in this class pass current_ itself, so id may be the very object
// being assigned.
void FilesSidebarView::show_current(const std::optional<std::string>& id) {
  current_ = id;
  // set_selected() emits the selection signal, which picked() would otherwise treat as the user
  // opening the document.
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
  // Returns before the Control flag is touched, so a selection made by the code does not use up a
  // flag meant for the user's pick.
  if (updating_) return;
  const bool new_tab = std::exchange(control_held_, false);
  const auto row = row_at(tree_model_, selection_->get_selected());
  if (!row) return;
  // The document is already open, so nothing is opened again; on_open still reports the pick.
  if (current_ && row->item.id == *current_) {
    if (actions_.on_open) actions_.on_open();
    return;
  }
  // The local row holds a reference that keeps the item valid even if the callback replaces the
  // tree.
  carry_out(row->item, new_tab);
}

// activate() chooses the action from the item, the Control state and whether tabs can be opened.
// on_open follows an opening in place, but not a new tab or an external one. The pick has already
// moved the selection, so the last step puts it back on current_, which the open callback may have
// changed through show_current().
void FilesSidebarView::carry_out(const core_api::TreeItem& item, bool new_tab) {
  const auto what = model::files_sidebar::activate(item, new_tab, actions_.has_tab_opener);
  switch (what.kind) {
    case model::files_sidebar::Activation::Kind::none:
      break;
    case model::files_sidebar::Activation::Kind::open_in_place:
    case model::files_sidebar::Activation::Kind::open_in_tab:
      if (actions_.open)
        actions_.open(what.target,
                      what.kind == model::files_sidebar::Activation::Kind::open_in_tab);
      if (what.kind == model::files_sidebar::Activation::Kind::open_in_place && actions_.on_open)
        actions_.on_open();
      break;
    case model::files_sidebar::Activation::Kind::open_external:
      if (actions_.open_external) actions_.open_external(what.target);
      break;
  }
  // The highlighted row stays the open document's; a tab or a section leaves it as it was.
  show_current(current_);
}

// Does from code what a press does: it sets the flag the gesture would set, then moves the
// selection, whose signal runs picked(). The position counts flattened rows.
void FilesSidebarView::pick(unsigned position, bool new_tab) {
  control_held_ = new_tab;
  // Picking the row already selected changes no selection; it is a pick all the same.
  if (selection_->get_selected() == position)
    picked();
  else
    selection_->set_selected(position);
}

namespace {
// Searches depth first, starting with the widget itself, so the nesting of expander and box inside
// a row does not matter.
const Gtk::Label* first_label(const Gtk::Widget& w) {
  if (auto* label = dynamic_cast<const Gtk::Label*>(&w)) return label;
  for (auto* c = w.get_first_child(); c; c = c->get_next_sibling())
    if (auto* label = first_label(*c)) return label;
  return nullptr;
}
}  // namespace

// Collects the labels that are mapped, have text and have computable bounds within the list.
// Sorting by their top edge gives the order on screen whatever the order of the child widgets:
// tops at 64, 0 and 32 come out as 0, 32, 64. The pointers belong to the list's widgets, so they
// should be used before the rows change.
std::vector<const Gtk::Label*> FilesSidebarView::row_labels() const {
  std::vector<std::pair<double, const Gtk::Label*>> found;
  for (auto* row = list_.get_first_child(); row; row = row->get_next_sibling()) {
    const Gtk::Label* label = first_label(*row);
    graphene_rect_t r;
    if (label && label->get_mapped() && !label->get_text().empty() &&
        gtk_widget_compute_bounds(const_cast<GtkWidget*>(label->Gtk::Widget::gobj()),
                                  const_cast<GtkWidget*>(list_.Gtk::Widget::gobj()), &r))
      found.emplace_back(r.origin.y, label);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Gtk::Label*> out;
  for (const auto& [y, label] : found) out.push_back(label);
  return out;
}

// Reads the model rather than the widgets, so rows scrolled out of view are included while
// children of collapsed sections are not. Each level adds two spaces: a root title has none, and
// one at depth 2 has four.
std::vector<std::string> FilesSidebarView::visible_rows() const {
  std::vector<std::string> out;
  for (guint i = 0; i < tree_model_->get_n_items(); ++i) {
    auto list_row = tree_model_->get_row(i);
    auto row = list_row ? std::dynamic_pointer_cast<FileRow>(list_row->get_item()) : nullptr;
    if (row) out.push_back(std::string(list_row->get_depth() * 2, ' ') + row->item.title);
  }
  return out;
}

}  // namespace quarnel::app::gtk
