/*
 * Lays out a header bar above a split pane, with a stack of sidebar pages and its row of toggle
 * buttons at the start, and document tabs or a status page at the end. User actions leave through
 * callback members, each tested before it is called. Two flags mark changes that come from the
 * program: syncing_ keeps set_follow_newest and show_sidebar_tab from being reported back, and
 * removing_ lets a close through. A tab closed by the user just raises document_close_requested;
 * the page goes when the owner calls remove_document.
 */
#include "quarnel/app/folder_window_view.hpp"

#include <adwaita.h>

#include <gtkmm/label.h>

#include <algorithm>

namespace quarnel::app::gtk {

// Both ends are allowed values. std::clamp needs kSidebarMin to be no greater than kSidebarMax.
int FolderWindowView::clamp_sidebar(int position) {
  return std::clamp(position, kSidebarMin, kSidebarMax);
}

FolderWindowView::FolderWindowView() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
  add_css_class("quarnel-folder-window");
  header_ = Glib::wrap(adw_header_bar_new());
  follow_.set_icon_name("network-wireless-symbolic");
  follow_.set_tooltip_text("Show each document as it is written");
  gtk_accessible_update_property(GTK_ACCESSIBLE(follow_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Follow Newest", -1);
  follow_.signal_toggled().connect([this] {
    // set_active() in set_follow_newest emits this same signal, so without the syncing_ test the
    // owner would hear its own change as a click.
    if (!syncing_ && follow_newest_changed) follow_newest_changed(follow_.get_active());
  });
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_->gobj()), GTK_WIDGET(follow_.gobj()));
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_->gobj()), GTK_WIDGET(document_items_.gobj()));
  append(*header_);
  append(source_slot_);

  gtk_accessible_update_property(GTK_ACCESSIBLE(switcher_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Sidebar", -1);
  switcher_.set_selection_mode(Gtk::SelectionMode::NONE);
  switcher_.set_homogeneous(false);
  switcher_.set_min_children_per_line(1);
  switcher_.set_max_children_per_line(6);
  switcher_.set_column_spacing(4);
  switcher_.set_row_spacing(4);
  switcher_.set_margin_start(10);
  switcher_.set_margin_end(10);
  switcher_.set_margin_top(6);
  switcher_.set_margin_bottom(6);
  sidebar_.set_vexpand(true);
  sidebar_box_.append(switcher_);
  sidebar_box_.append(sidebar_);
  sidebar_box_.set_size_request(kSidebarMin, -1);

  // The stack is the source of truth for the current tab, and this handler brings the buttons into
  // line with it, whether the change came from a button or from show_sidebar_tab. Activating a
  // button runs its toggled handler, which finds the stack already on that name and stops, so the
  // two do not chase each other.
  sidebar_.property_visible_child_name().signal_changed().connect([this] {
    const std::string name = sidebar_.get_visible_child_name().raw();
    for (auto& [tab, button] : tab_buttons_)
      if (tab == name && !button->get_active()) button->set_active(true);
    if (!syncing_ && sidebar_tab_changed) sidebar_tab_changed(name);
  });

  tab_view_ = adw_tab_view_new();
  g_signal_connect_swapped(tab_view_, "notify::selected-page", G_CALLBACK(+[](gpointer self) {
                             auto* v = static_cast<FolderWindowView*>(self);
                             if (v->selected_document_changed) v->selected_document_changed();
                           }),
                           this);
  // Returning GDK_EVENT_STOP keeps the tab view's default handler from running, which would
  // confirm the close itself. Each path therefore has to call adw_tab_view_close_page_finish
  // exactly once.
  g_signal_connect(tab_view_, "close-page",
                   G_CALLBACK(+[](AdwTabView* view, AdwTabPage* page, gpointer self) -> gboolean {
                     auto* v = static_cast<FolderWindowView*>(self);
                     if (v->removing_) {
                       adw_tab_view_close_page_finish(view, page, TRUE);
                       return GDK_EVENT_STOP;
                     }
                     // The page stays until the owner removes it, so the close is refused here.
                     adw_tab_view_close_page_finish(view, page, FALSE);
                     // The refusal above has already ended this close request, so the owner may
                     // answer by calling remove_document from inside the callback, which starts a
                     // new one.
                     if (v->document_close_requested)
                       if (Gtk::Widget* child = Glib::wrap(adw_tab_page_get_child(page)))
                         v->document_close_requested(*child);
                     return GDK_EVENT_STOP;
                   }),
                   this);
  auto* bar = adw_tab_bar_new();
  adw_tab_bar_set_view(bar, tab_view_);
  tabs_box_.append(*Glib::wrap(GTK_WIDGET(bar)));
  auto* view = Glib::wrap(GTK_WIDGET(tab_view_));
  view->set_vexpand(true);
  tabs_box_.append(*view);
  content_.add(tabs_box_, "documents");

  placeholder_ = Glib::wrap(adw_status_page_new());
  content_.add(*placeholder_, "placeholder");
  content_.set_hexpand(true);
  content_.set_vexpand(true);

  paned_.set_start_child(sidebar_box_);
  paned_.set_end_child(content_);
  // Extra window width goes to the documents, and neither side can be dragged below its minimum
  // size.
  paned_.set_resize_start_child(false);
  paned_.set_shrink_start_child(false);
  paned_.set_shrink_end_child(false);
  paned_.set_position(kSidebarIdeal);
  // Setting the position emits this signal again. The second pass finds the value already within
  // range and leaves it, so the recursion ends after one step.
  paned_.property_position().signal_changed().connect([this] {
    const int held = clamp_sidebar(paned_.get_position());
    if (held != paned_.get_position()) paned_.set_position(held);
  });
  paned_.set_vexpand(true);
  append(paned_);
  show_placeholder(std::nullopt);
}

void FolderWindowView::add_sidebar_tab(Gtk::Widget& view, const std::string& name,
                                       const std::string& title) {
  sidebar_.add(view, name, title);
  auto* button = Gtk::make_managed<Gtk::ToggleButton>();
  // In the text's own weight, not the bold of buttons: three to a row at the ideal width.
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->add_css_class("body");
  button->set_child(*label);
  // Joining the first button's group makes the buttons exclusive, so activating one releases the
  // others.
  if (!tab_buttons_.empty()) button->set_group(*tab_buttons_.front().second);
  // The stack shows its first page as soon as that is added, before the button is in tab_buttons_,
  // so the state is read from the stack here. It is set before the handler is connected and so
  // does not run it.
  button->set_active(sidebar_.get_visible_child_name().raw() == name);
  button->signal_toggled().connect([this, button, name] {
    // The button being released toggles too; the get_active() test ignores it, and the one being
    // pressed switches the page.
    if (button->get_active() && sidebar_.get_visible_child_name().raw() != name)
      sidebar_.set_visible_child(name);
  });
  switcher_.append(*button);
  // The button takes the focus, not the cell the flow box wraps it in.
  if (auto* cell = button->get_parent()) cell->set_focusable(false);
  tab_buttons_.emplace_back(name, button);
}

// The new document becomes the selected tab and replaces a placeholder if one is showing.
// selected_document_changed can run before this returns, so its receiver cannot count on the
// caller having stored the page yet.
_AdwTabPage* FolderWindowView::add_document(Gtk::Widget& view, const std::string& title) {
  auto* page = adw_tab_view_append(tab_view_, view.gobj());
  adw_tab_page_set_title(page, title.c_str());
  adw_tab_view_set_selected_page(tab_view_, page);
  show_placeholder(std::nullopt);
  return page;
}

void FolderWindowView::show_sidebar_tab(const std::string& name) {
  // The stack's handler still moves the active button while the flag is up; just the report
  // through sidebar_tab_changed is held back.
  syncing_ = true;
  sidebar_.set_visible_child(name);
  syncing_ = false;
}

// The tab view's handlers carry a raw pointer to this object, so they are cut before the members
// go, or a late signal would reach a destroyed view.
FolderWindowView::~FolderWindowView() { g_signal_handlers_disconnect_by_data(tab_view_, this); }

void FolderWindowView::remove_document(Gtk::Widget& view) {
  AdwTabPage* page = adw_tab_view_get_page(tab_view_, view.gobj());
  if (!page) return;
  // close-page is emitted during adw_tab_view_close_page, so the flag is up exactly while the
  // handler decides, and the handler confirms the close instead of asking the owner.
  removing_ = true;
  adw_tab_view_close_page(tab_view_, page);
  removing_ = false;
}

void FolderWindowView::set_title_widget(Gtk::Widget* widget) {
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_->gobj()),
                                  widget ? widget->gobj() : nullptr);
}

// The slot holds at most one widget: the old content is taken out first, and null leaves it empty.
void FolderWindowView::set_document_items(Gtk::Widget* widget) {
  while (auto* child = document_items_.get_first_child()) document_items_.remove(*child);
  if (widget) document_items_.append(*widget);
}

void FolderWindowView::set_document_title(Gtk::Widget& view, const std::string& title) {
  if (AdwTabPage* page = adw_tab_view_get_page(tab_view_, view.gobj()))
    adw_tab_page_set_title(page, title.c_str());
}

void FolderWindowView::select_document(Gtk::Widget& view) {
  if (AdwTabPage* page = adw_tab_view_get_page(tab_view_, view.gobj()))
    adw_tab_view_set_selected_page(tab_view_, page);
}

Gtk::Widget* FolderWindowView::selected_document() const {
  AdwTabPage* page = adw_tab_view_get_selected_page(tab_view_);
  return page ? Glib::wrap(adw_tab_page_get_child(page)) : nullptr;
}

int FolderWindowView::position_of(Gtk::Widget& view) const {
  AdwTabPage* page = adw_tab_view_get_page(tab_view_, view.gobj());
  // A view with no page gives the count, one past the last position: with three tabs, 0 to 2 are
  // real positions and 3 means none.
  return page ? adw_tab_view_get_page_position(tab_view_, page) : document_count();
}

int FolderWindowView::document_count() const { return adw_tab_view_get_n_pages(tab_view_); }

// No value brings back the tabs, with the status page's old texts left in place unseen. An empty
// description is passed as null, so that the page has none.
void FolderWindowView::show_placeholder(const std::optional<Placeholder>& placeholder) {
  if (!placeholder) {
    content_.set_visible_child("documents");
    return;
  }
  auto* page = ADW_STATUS_PAGE(placeholder_->gobj());
  adw_status_page_set_title(page, placeholder->title.c_str());
  adw_status_page_set_icon_name(page, placeholder->icon.c_str());
  adw_status_page_set_description(
      page, placeholder->description.empty() ? nullptr : placeholder->description.c_str());
  content_.set_visible_child("placeholder");
}

void FolderWindowView::set_follow_newest(bool on) {
  syncing_ = true;
  follow_.set_active(on);
  syncing_ = false;
}

}  // namespace quarnel::app::gtk
