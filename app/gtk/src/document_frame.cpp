#include "document_frame.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "quarnel/app/document_window.hpp"
#include "quarnel/app/export_actions.hpp"
#include "quarnel/app/read_aloud_bar.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::gtk {

namespace {

// The tab bar of `view`, just above it. Made before the view's second page is added (or while
// a tab is dragged in from another window): a bar made in the view's own notification of that
// page would list it twice.
void add_tab_bar(AdwTabView* view) {
  AdwTabBar* bar = adw_tab_bar_new();
  adw_tab_bar_set_view(bar, view);
  adw_tab_bar_set_autohide(bar, TRUE);
  gtk_widget_insert_before(GTK_WIDGET(bar), gtk_widget_get_parent(GTK_WIDGET(view)),
                           GTK_WIDGET(view));
}

GtkShortcut* key(const char* trigger, GtkShortcutFunc run, gpointer self) {
  return gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger),
                          gtk_callback_action_new(run, self, nullptr));
}

}  // namespace

DocumentFrame::DocumentFrame(GtkApplication* app) {
  window_ = GTK_WINDOW(adw_application_window_new(app));
  g_object_ref(window_);
  gtk_window_set_default_size(window_, 1100, 1000);
  build(app);
}

DocumentFrame::~DocumentFrame() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(tab_view_, this);
  gtk_window_destroy(window_);
  g_object_unref(window_);
}

void DocumentFrame::build(GtkApplication*) {
  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  header_ = adw_header_bar_new();
  window_title_ = adw_window_title_new("", "");
  gtk_box_append(title_box_.gobj(), window_title_);
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), GTK_WIDGET(title_box_.gobj()));
  sidebar_button_.set_icon_name("sidebar-show-symbolic");
  sidebar_button_.set_tooltip_text("Show Sidebar");
  sidebar_button_.signal_toggled().connect([this] {
    if (syncing_ || !shown_) return;
    shown_->controller_->column_visibility.set(sidebar_button_.get_active()
                                                   ? model::ColumnVisibility::all
                                                   : model::ColumnVisibility::detail_only);
  });
  adw_header_bar_pack_start(ADW_HEADER_BAR(header_), GTK_WIDGET(sidebar_button_.gobj()));
  GtkWidget* find_button = gtk_button_new_from_icon_name("edit-find-symbolic");
  gtk_widget_set_tooltip_text(find_button, "Find (Ctrl+F)");
  g_signal_connect_swapped(find_button, "clicked", G_CALLBACK(+[](gpointer self) {
                             if (auto* tab = static_cast<DocumentFrame*>(self)->shown_)
                               tab->open_find();
                           }),
                           this);
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), settings_window::primary_menu_button());
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), find_button);
  gtk_box_append(GTK_BOX(root), header_);

  // The bar shows once there are two pages or while a tab is dragged from another window, and
  // is built then: until then its tabs, scrollers and revealers were styled and measured
  // before the first frame to show nothing.
  tab_view_ = adw_tab_view_new();
  g_signal_connect_swapped(tab_view_, "notify::is-transferring-page",
                           G_CALLBACK(+[](gpointer self) {
                             auto* frame = static_cast<DocumentFrame*>(self);
                             if (adw_tab_view_get_is_transferring_page(frame->tab_view_))
                               frame->ensure_tab_bar();
                           }),
                           this);
  g_signal_connect_swapped(tab_view_, "notify::selected-page", G_CALLBACK(+[](gpointer self) {
                             static_cast<DocumentFrame*>(self)->selection_changed();
                           }),
                           this);
  // The close button of a tab asks its document's owner; the page goes when the document does.
  g_signal_connect(tab_view_, "close-page",
                   G_CALLBACK(+[](AdwTabView* view, AdwTabPage* page, gpointer self) -> gboolean {
                     auto* frame = static_cast<DocumentFrame*>(self);
                     if (frame->removing_) {
                       adw_tab_view_close_page_finish(view, page, TRUE);
                       return TRUE;
                     }
                     adw_tab_view_close_page_finish(view, page, FALSE);
                     if (DocumentWindow* tab = frame->tab_of(page)) tab->close();
                     return TRUE;
                   }),
                   this);
  // A tab dragged onto another window's tab bar comes back: a document belongs to the window
  // whose header and keys act on it.
  g_signal_connect(tab_view_, "page-detached",
                   G_CALLBACK(+[](AdwTabView*, AdwTabPage* page, int position, gpointer self) {
                     auto* frame = static_cast<DocumentFrame*>(self);
                     if (frame->removing_ || !frame->tab_of(page)) return;
                     frame->take_back(adw_tab_page_get_child(page), position);
                   }),
                   this);
  gtk_widget_set_vexpand(GTK_WIDGET(tab_view_), TRUE);
  gtk_box_append(GTK_BOX(root), GTK_WIDGET(tab_view_));
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), root);

  // The close button closes every document of the window; the owner destroys the window with
  // the last of them.
  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     auto* frame = static_cast<DocumentFrame*>(self);
                     const std::vector<DocumentWindow*> closing = frame->tabs_;
                     for (DocumentWindow* tab : closing) tab->close();
                     return TRUE;
                   }),
                   this);
  g_signal_connect_swapped(window_, "notify::is-active", G_CALLBACK(+[](gpointer self) {
                             auto* frame = static_cast<DocumentFrame*>(self);
                             if (gtk_window_is_active(frame->window_) && frame->shown_ &&
                                 frame->shown_->hooks_.activated)
                               frame->shown_->hooks_.activated();
                           }),
                           this);

  // The window's own keys act on the selected document; the document column's are the
  // detail's.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      key(
          "<Control>w",
          +[](GtkWidget*, GVariant*, gpointer self) -> gboolean {
            if (auto* tab = static_cast<DocumentFrame*>(self)->shown_) tab->close();
            return TRUE;
          },
          this));
  // "Jump to Heading…": to a heading of the selected document.
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      key(
          "<Control><Shift>o",
          +[](GtkWidget*, GVariant*, gpointer self) -> gboolean {
            if (auto* d = static_cast<DocumentFrame*>(self)->selected_detail())
              d->open_jump_to_heading();
            return TRUE;
          },
          this));
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);
  add_read_aloud_action(window_, [this] {
    if (shown_) shown_->toggle_read_aloud();
  });
  DocumentDetail::install_shortcuts(GTK_WIDGET(window_), [this] { return selected_detail(); });
  install_export_actions(window_, [this] { return selected_detail(); });
}

void DocumentFrame::take_back(GtkWidget* child, int position) {
  struct Back {
    std::weak_ptr<bool> alive;
    DocumentFrame* frame;
    GtkWidget* child;
    int position;
    int tries = 0;
  };
  // The page is in no view while the drag holds it: it is looked for until the drop is over.
  constexpr guint kEvery = 100;  // ms
  constexpr int kTries = 600;
  g_object_ref(child);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kEvery,
      +[](gpointer data) -> gboolean {
        auto* back = static_cast<Back*>(data);
        if (back->alive.expired()) return G_SOURCE_REMOVE;
        DocumentFrame& frame = *back->frame;
        auto* view = ADW_TAB_VIEW(gtk_widget_get_ancestor(back->child, ADW_TYPE_TAB_VIEW));
        if (!view) return ++back->tries < kTries ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        if (view == frame.tab_view_) return G_SOURCE_REMOVE;
        if (AdwTabPage* page = adw_tab_view_get_page(view, back->child)) {
          const int pages = adw_tab_view_get_n_pages(frame.tab_view_);
          adw_tab_view_transfer_page(view, page, frame.tab_view_,
                                     std::clamp(back->position, 0, pages));
          for (DocumentWindow* tab : frame.tabs_)
            if (GTK_WIDGET(tab->page_.gobj()) == back->child) frame.select(*tab);
        }
        return G_SOURCE_REMOVE;
      },
      new Back{alive_, this, child, position},
      +[](gpointer data) {
        auto* back = static_cast<Back*>(data);
        g_object_unref(back->child);
        delete back;
      });
}

void DocumentFrame::ensure_tab_bar() {
  if (has_bar_) return;
  has_bar_ = true;
  add_tab_bar(tab_view_);
}

int DocumentFrame::pages() const { return adw_tab_view_get_n_pages(tab_view_); }

DocumentDetail* DocumentFrame::selected_detail() const {
  return shown_ ? shown_->detail_.get() : nullptr;
}

void DocumentFrame::add(DocumentWindow& tab, DocumentWindow* beside) {
  auto at = std::find(tabs_.begin(), tabs_.end(), beside);
  int position = at == tabs_.end()
                     ? adw_tab_view_get_n_pages(tab_view_)
                     : adw_tab_view_get_page_position(tab_view_, page_of(*beside)) + 1;
  tabs_.insert(at == tabs_.end() ? tabs_.end() : at + 1, &tab);
  if (adw_tab_view_get_n_pages(tab_view_) >= 1) ensure_tab_bar();
  AdwTabPage* page = adw_tab_view_insert(tab_view_, GTK_WIDGET(tab.page_.gobj()), position);
  adw_tab_page_set_title(page, tab.detail_->title().c_str());
  select(tab);
}

void DocumentFrame::remove(DocumentWindow& tab) {
  auto it = std::find(tabs_.begin(), tabs_.end(), &tab);
  if (it == tabs_.end()) return;
  tabs_.erase(it);
  if (shown_ == &tab) show(nullptr);
  // Still held by a view it was dragged to: back first, so that it closes here.
  GtkWidget* child = GTK_WIDGET(tab.page_.gobj());
  auto* held = ADW_TAB_VIEW(gtk_widget_get_ancestor(child, ADW_TYPE_TAB_VIEW));
  if (held && held != tab_view_)
    if (AdwTabPage* away = adw_tab_view_get_page(held, child))
      adw_tab_view_transfer_page(held, away, tab_view_, adw_tab_view_get_n_pages(tab_view_));
  if (AdwTabPage* page = page_of(tab)) {
    removing_ = true;
    adw_tab_view_close_page(tab_view_, page);
    removing_ = false;
  }
  if (!shown_) selection_changed();
}

void DocumentFrame::select(DocumentWindow& tab) {
  if (AdwTabPage* page = page_of(tab)) adw_tab_view_set_selected_page(tab_view_, page);
  // Set already, the page's notification does not come again.
  if (shown_ != &tab) show(&tab);
}

void DocumentFrame::selection_changed() {
  AdwTabPage* page = adw_tab_view_get_selected_page(tab_view_);
  DocumentWindow* tab = page ? tab_of(page) : nullptr;
  if (tab != shown_) show(tab);
}

void DocumentFrame::show(DocumentWindow* tab) {
  if (shown_) {
    title_box_.remove(shown_->detail_->pill());
    adw_header_bar_remove(ADW_HEADER_BAR(header_),
                          GTK_WIDGET(shown_->detail_->compare_menu().gobj()));
  }
  shown_ = tab;
  if (!tab) return;
  title_box_.append(tab->detail_->pill());
  adw_header_bar_pack_end(ADW_HEADER_BAR(header_), GTK_WIDGET(tab->detail_->compare_menu().gobj()));
  title_changed(*tab);
  column_changed(*tab);
  // The keys typed next are for the document the reader turned to.
  tab->detail_->focus_page();
  if (gtk_window_is_active(window_) && tab->hooks_.activated) tab->hooks_.activated();
}

void DocumentFrame::title_changed(DocumentWindow& tab) {
  const std::string& title = tab.detail_->title();
  if (AdwTabPage* page = page_of(tab)) adw_tab_page_set_title(page, title.c_str());
  if (&tab != shown_) return;
  const std::string shown = runtime::shortened_name(title);
  gtk_window_set_title(window_, shown.c_str());
  adw_window_title_set_title(ADW_WINDOW_TITLE(window_title_), shown.c_str());
  // The pill names the document while it has headings; the plain title stands in otherwise.
  gtk_widget_set_visible(window_title_, !tab.detail_->pill().get_visible());
}

void DocumentFrame::column_changed(DocumentWindow& tab) {
  if (&tab != shown_) return;
  syncing_ = true;
  sidebar_button_.set_active(tab.sidebar_slot_.get_visible());
  syncing_ = false;
}

std::vector<DocumentWindow*> DocumentFrame::in_order() const {
  std::vector<DocumentWindow*> out;
  const int n = adw_tab_view_get_n_pages(tab_view_);
  for (int i = 0; i < n; ++i)
    if (DocumentWindow* tab = tab_of(adw_tab_view_get_nth_page(tab_view_, i))) out.push_back(tab);
  // A page lost from the view still belongs to the window.
  for (DocumentWindow* tab : tabs_)
    if (std::find(out.begin(), out.end(), tab) == out.end()) out.push_back(tab);
  return out;
}

DocumentWindow* DocumentFrame::tab_of(AdwTabPage* page) const {
  GtkWidget* child = adw_tab_page_get_child(page);
  for (DocumentWindow* tab : tabs_)
    if (GTK_WIDGET(tab->page_.gobj()) == child) return tab;
  return nullptr;
}

AdwTabPage* DocumentFrame::page_of(DocumentWindow& tab) const {
  GtkWidget* child = GTK_WIDGET(tab.page_.gobj());
  if (gtk_widget_get_ancestor(child, ADW_TYPE_TAB_VIEW) != GTK_WIDGET(tab_view_)) return nullptr;
  return adw_tab_view_get_page(tab_view_, child);
}

}  // namespace quarnel::app::gtk
