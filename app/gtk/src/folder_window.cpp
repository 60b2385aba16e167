/*
 * Runs one top-level folder window: a native Adwaita window around a view with sidebar slots and a
 * tab bar, and a list of tabs that each bring their own model and widgets. The sidebar slots, the
 * header widgets and the window title are shared, so one tab at a time holds them, and shown_
 * names it. Clicks in the tab bar come back through the view's callbacks to selection_changed and
 * then select, which hands the shared places from the old tab to the new one. Map, unmap and
 * surface state signals meet in visibility_changed, which tells the tabs whether they can be seen.
 * Closing the last tab, like closing the window, only calls the owner's closed hook; the
 * destructor does the teardown, in an order that empties the shared places before the tabs go.
 */
#include "quarnel/app/folder_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <webkit/webkit.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "folder_paint_stamp.hpp"
#include "folder_tab.hpp"
#include "quarnel/app/export_actions.hpp"
#include "surface_bounds.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/preview_pane.hpp"
#include "quarnel/app/preview_web_view.hpp"
#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::gtk {

FolderWindow::FolderWindow(GtkApplication* app, FolderToplevelServices services,
                           const model::FolderTarget& first, FolderWindowHooks hooks)
    : s_(services),
      hooks_(std::move(hooks)),
      identifier_(model::FolderWindowRegistry::identifier(first.folder)) {
  window_ = GTK_WINDOW(adw_application_window_new(app));
  // An extra reference, so window_ stays a valid object after gtk_window_destroy has dropped GTK's
  // own; the destructor gives it back last.
  g_object_ref(window_);
  gtk_window_set_default_size(window_, 1100, 1000);
  if (s_.warm_views)
    warm_ = PreviewPane::make_warm_views(s_.documents.main, s_.documents.pool, s_.documents.core,
                                         s_.documents.mirrors);
  view_.set_size_request(480, 360);
  view_.add_sidebar_tab(files_slot_, "files", "Files");
  view_.add_sidebar_tab(search_slot_, "search", "Search");
  view_.add_sidebar_tab(outline_slot_, "outline", "Outline");
  view_.add_sidebar_tab(changes_slot_, "changes", "Changes");
  view_.add_sidebar_tab(notes_slot_, "notes", "Notes");
  view_.add_sidebar_tab(issues_slot_, "issues", "Issues");
  for (Gtk::Box* slot :
       {&files_slot_, &search_slot_, &outline_slot_, &changes_slot_, &notes_slot_, &issues_slot_})
    slot->set_vexpand(true);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), GTK_WIDGET(view_.gobj()));

  // The view knows nothing of tabs: these callbacks pass its changes to whichever tab is selected
  // at the time of the call, and do nothing while none is.
  view_.follow_newest_changed = [this](bool on) {
    if (FolderTab* tab = selected()) tab->model().follow_newest.set(on);
  };
  view_.sidebar_tab_changed = [this](const std::string& name) {
    if (FolderTab* tab = selected()) tab->show_sidebar_tab(name);
  };
  view_.selected_document_changed = [this] { selection_changed(); };
  if (s_.documents.remote.sources) {
    source_bar_ = std::make_unique<RemoteSourceBarHost>(s_.documents.remote);
    view_.source_slot().append(source_bar_->widget());
  }
  view_.document_close_requested = [this](Gtk::Widget& content) {
    for (auto& tab : tabs_)
      if (&tab->content() == &content) {
        // close_tab may erase from tabs_, which this loop is walking, so the handler has to return
        // at once.
        close_tab(tab.get());
        return;
      }
  };

  // Seen or not: mapped and not minimised, checked on each change of either.
  g_signal_connect_swapped(
      window_, "map", G_CALLBACK(+[](gpointer self) {
        auto* w = static_cast<FolderWindow*>(self);
        // Zero means not painted yet. Only the first paint is kept: a later map finds the value
        // set, and the inner check covers two waits that were both started before a paint. The
        // weak pointer guards against a paint reported after this object is gone.
        if (w->first_painted_at_ == 0)
          after_next_paint(w->view_, [w, alive = std::weak_ptr<bool>(w->alive_)](std::int64_t at) {
            if (!alive.expired() && w->first_painted_at_ == 0) w->first_painted_at_ = at;
          });
        // The warm view loads once the first document is painted, so the two pages do not
        // share the start; a window that shows no document starts it a little later.
        if (w->warm_ && !w->warm_->view())
          w->warm_wait_ = w->s_.documents.main.schedule_after(std::chrono::seconds(2), [w] {
            if (w->warm_) w->warm_->prepare();
          });
        w->visibility_changed();
      }),
      this);
  g_signal_connect_swapped(
      window_, "notify::is-active",
      G_CALLBACK(+[](gpointer self) { static_cast<FolderWindow*>(self)->front_changed(); }), this);
  g_signal_connect_swapped(window_, "unmap", G_CALLBACK(+[](gpointer self) {
                             static_cast<FolderWindow*>(self)->visibility_changed();
                           }),
                           this);
  // The GdkSurface exists only once the window is realized, so its state signal, which tells of
  // minimising, can't be connected in the constructor itself.
  g_signal_connect_swapped(window_, "realize", G_CALLBACK(+[](gpointer self) {
                             auto* w = static_cast<FolderWindow*>(self);
                             GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w->window_));
                             if (surface)
                               g_signal_connect_swapped(
                                   surface, "notify::state", G_CALLBACK(+[](gpointer s) {
                                     static_cast<FolderWindow*>(s)->visibility_changed();
                                   }),
                                   w);
                           }),
                           this);
  // "Open Quickly…" of the folder window.
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  // Global scope lets the shortcut work wherever the focus is inside the window, not just on the
  // window widget.
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_GLOBAL);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(shortcuts),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control><Shift>o"),
                       gtk_callback_action_new(
                           +[](GtkWidget*, GVariant*, gpointer self) -> gboolean {
                             static_cast<FolderWindow*>(self)->open_quick_open();
                             return TRUE;
                           },
                           this, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window_), shortcuts);
  // The document column's keys act on the selected tab's document.
  DocumentDetail::install_shortcuts(GTK_WIDGET(window_),
                                    [this] { return shown_ ? shown_->detail() : nullptr; });
  install_export_actions(window_, [this] { return selected_detail(); });
  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     auto* w = static_cast<FolderWindow*>(self);
                     if (w->hooks_.closed) w->hooks_.closed();
                     // TRUE stops GTK's default handler, which would destroy the window while this
                     // object still uses it.
                     return TRUE;  // the owner destroys the window with this object
                   }),
                   this);
  // Comes last because adding a tab selects it, which uses the slots, the source bar and the
  // callbacks set up above.
  add_tab(first);
}

FolderWindow::~FolderWindow() {
  *alive_ = false;
  // From here selection_changed and visibility_changed return early, so signals raised by the
  // teardown can't select a tab or reach one that is going away.
  closing_ = true;
  for (auto& tab : tabs_) tab->window_removed();
  if (window_) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    // The surface's handlers were connected with this object as their data, separately from the
    // window's, so both need their own disconnect.
    if (surface) g_signal_handlers_disconnect_by_data(surface, this);
    g_signal_handlers_disconnect_by_data(window_, this);
  }
  view_.follow_newest_changed = nullptr;
  view_.sidebar_tab_changed = nullptr;
  view_.selected_document_changed = nullptr;
  view_.document_close_requested = nullptr;
  shown_ = nullptr;
  // The title widget and toolbar items belong to the tabs, so the header lets go of them before
  // tabs_ is cleared.
  view_.set_title_widget(nullptr);
  view_.set_document_items(nullptr);
  if (source_bar_) view_.source_slot().remove(source_bar_->widget());
  source_bar_.reset();
  warm_wait_ = runtime::Registration();
  if (window_) gtk_window_destroy(window_);
  tabs_.clear();
  warm_.reset();
  if (window_) g_object_unref(window_);
}

// Creates the tab, wires its callbacks, selects it and then starts it. The order matters: the tab
// is in tabs_ before its page is added, so a selection change raised meanwhile can find it.
void FolderWindow::add_tab(const model::FolderTarget& target) {
  FolderTab::Context context{s_, window_, hooks_.open_link,
                             [this] {
                               // A painted document ends the wait begun when the window was
                               // mapped: the pending timer's registration is replaced and the warm
                               // view prepared now.
                               if (warm_) {
                                 warm_wait_ = runtime::Registration();
                                 warm_->prepare();
                               }
                               if (hooks_.document_painted) hooks_.document_painted();
                             },
                             warm_};
  auto tab = std::make_unique<FolderTab>(context, target);
  FolderTab* raw = tab.get();
  tabs_.push_back(std::move(tab));
  // The raw pointer is good for as long as the callback, since the tab owns the callback. The tab
  // bar's title changes for any tab, the window's only for the shown one.
  raw->on_title = [this, raw] {
    view_.set_document_title(raw->content(), raw->tab_title());
    if (raw == shown_)
      gtk_window_set_title(window_, runtime::shortened_name(raw->window_title()).c_str());
  };
  raw->on_follow = [this, raw] {
    if (raw == shown_) view_.set_follow_newest(raw->model().follow_newest.peek());
  };
  raw->on_sidebar_tab = [this, raw](const std::string& name) {
    if (raw == shown_) view_.show_sidebar_tab(name);
  };
  view_.add_document(raw->content(), raw->tab_title());
  select(raw);
  raw->window_shown(visible());
}

FolderTab* FolderWindow::selected() const { return shown_; }

DocumentDetail* FolderWindow::selected_detail() const {
  return shown_ ? shown_->detail() : nullptr;
}

std::shared_ptr<docfiles::SharedWorkspace> FolderWindow::selected_workspace() const {
  FolderTab* tab = selected();
  return tab ? tab->model().shared() : nullptr;
}

// Finds the first tab whose document satisfies the test, passing over tabs with no document. The
// result says whether one was found, even when select_it is false. Selecting goes through the
// view, so the tab bar and shown_ stay in step.
bool FolderWindow::show_tab_of(const std::function<bool(const model::PreviewController&)>& is_shown,
                               bool select_it) {
  for (auto& tab : tabs_) {
    DocumentDetail* detail = tab->detail();
    if (!detail || !is_shown(detail->controller())) continue;
    if (select_it) view_.select_document(tab->content());
    return true;
  }
  return false;
}

bool FolderWindow::close_tab_of(
    const std::function<bool(const model::PreviewController&)>& is_shown) {
  for (auto& tab : tabs_)
    if (DocumentDetail* detail = tab->detail(); detail && is_shown(detail->controller())) {
      // Closed from the loop: the key that asked for it is still being handled by the page.
      std::weak_ptr<bool> alive = alive_;
      FolderTab* closing = tab.get();
      // True is returned before the tab is closed. If the tab has gone by the time the task runs,
      // close_tab finds no such address in its list and does nothing.
      s_.documents.main.post([this, alive, closing] {
        if (!alive.expired()) close_tab(closing);
      });
      return true;
    }
  return false;
}

bool FolderWindow::kill_warm_view() {
  if (!warm_ || !warm_->view()) return false;
  // Ends the web process only; the view object itself stays. False means there was no warm view to
  // act on.
  webkit_web_view_terminate_web_process(warm_->view());
  return true;
}

DocumentDetail* FolderWindow::detail_of(
    const std::function<bool(const model::PreviewController&)>& is_shown) const {
  for (const auto& tab : tabs_)
    if (DocumentDetail* detail = tab->detail(); detail && is_shown(detail->controller()))
      return detail;
  return nullptr;
}

// The is-active signal comes on losing the focus too, so inactive windows are filtered out here.
// select also calls this, so switching tabs in the active window reports the newly shown document.
void FolderWindow::front_changed() {
  if (!window_ || !gtk_window_is_active(window_) || !hooks_.activated) return;
  if (DocumentDetail* detail = selected_detail()) hooks_.activated(detail->controller());
}

NotesSidebarView* FolderWindow::selected_notes() const {
  return shown_ ? shown_->notes_view() : nullptr;
}

// Translates the view's selected page into a tab by comparing widget addresses. With no match the
// selection stays as it is.
void FolderWindow::selection_changed() {
  if (closing_) return;
  Gtk::Widget* content = view_.selected_document();
  for (auto& tab : tabs_)
    if (&tab->content() == content) return select(tab.get());
}

void FolderWindow::select(FolderTab* tab) {
  // Selections often arrive twice, once directly and once through the view's callback; the second
  // ends here.
  if (tab == shown_) return;
  // The sidebar slots are shared by all tabs, so the old tab takes its views out before the new
  // one puts its own in.
  if (shown_) shown_->detach_sidebar();
  // Set before the view is updated, so a callback that an update below sets off reaches the new
  // tab and not the old one.
  shown_ = tab;
  view_.set_title_widget(tab ? &tab->pill() : nullptr);
  view_.set_document_items(tab ? &tab->toolbar_items() : nullptr);
  if (source_bar_)
    source_bar_->set_place(tab ? std::optional<files::Url>(tab->model().shared()->folder())
                               : std::nullopt);
  // With a null tab the header and the source bar's place have been cleared, and there is nothing
  // to attach.
  if (!tab) return;
  tab->attach_sidebar(
      {files_slot_, search_slot_, outline_slot_, changes_slot_, notes_slot_, issues_slot_});
  view_.set_follow_newest(tab->model().follow_newest.peek());
  view_.show_sidebar_tab(tab->sidebar_tab_name());
  gtk_window_set_title(window_, runtime::shortened_name(tab->window_title()).c_str());
  front_changed();
}

void FolderWindow::close_tab(FolderTab* tab) {
  // Only the address is compared, so a pointer to a tab already closed is harmless and ends at the
  // next line.
  auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](auto& t) { return t.get() == tab; });
  if (it == tabs_.end()) return;
  // The tab stays in the list here; it goes when the owner destroys this window.
  if (tabs_.size() == 1) {
    // The last tab closes the window.
    if (hooks_.closed) hooks_.closed();
    return;
  }
  // Takes the tab's widgets out of the sidebar and header while the tab still exists. Clearing
  // shown_ also lets select run in full for the tab that follows.
  if (shown_ == tab) {
    shown_->detach_sidebar();
    view_.set_title_widget(nullptr);
    view_.set_document_items(nullptr);
    shown_ = nullptr;
  }
  tab->window_removed();
  // Moved out of the list but kept alive to the end of the function: remove_document still needs
  // its widget, while a selection change during the removal can no longer pick it.
  std::unique_ptr<FolderTab> dropped = std::move(*it);
  tabs_.erase(it);
  view_.remove_document(dropped->content());
  // Follows the page the view has selected now. If a tab in the background was closed, this
  // normally meets the same shown tab and changes nothing. If no tab matches and none is shown,
  // the oldest one left is taken.
  selection_changed();
  if (!shown_ && !tabs_.empty()) select(tabs_.front().get());
}

bool FolderWindow::minimised() const {
  GdkSurface* surface = window_ ? gtk_native_get_surface(GTK_NATIVE(window_)) : nullptr;
  // Before the window is realized there is no surface, which counts as not minimised.
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return false;
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool FolderWindow::visible() const {
  return window_ && gtk_widget_get_mapped(GTK_WIDGET(window_)) && !minimised();
}

void FolderWindow::visibility_changed() {
  if (closing_) return;
  const bool now = visible();
  // Several signals lead here for one change, and some change nothing: maximising a visible window
  // alters the surface state, but both values are true, so the tabs hear nothing.
  if (now == was_visible_) return;
  was_visible_ = now;
  for (auto& tab : tabs_) tab->set_visible(now);
}

void FolderWindow::present() {
  // Brought back from the dock first, so the window manager raises it.
  if (minimised())
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_))) {
      GdkToplevelLayout* layout = gdk_toplevel_layout_new();
      gdk_toplevel_present(GDK_TOPLEVEL(surface), layout);
      gdk_toplevel_layout_unref(layout);
    }
  gtk_window_present(window_);
}

namespace {

// tabs_ keeps the order of creation, while the bar has positions of its own. Tabs A, B, C at bar
// positions 2, 0, 1 come out as B, C, A; the stable sort keeps creation order between equal
// positions.
std::vector<FolderTab*> in_bar_order(const std::vector<std::unique_ptr<FolderTab>>& tabs,
                                     const FolderWindowView& view) {
  std::vector<FolderTab*> out;
  for (const auto& tab : tabs) out.push_back(tab.get());
  std::stable_sort(out.begin(), out.end(), [&view](FolderTab* a, FolderTab* b) {
    return view.position_of(a->content()) < view.position_of(b->content());
  });
  return out;
}

}  // namespace

std::vector<model::FolderTarget> FolderWindow::targets() const {
  std::vector<model::FolderTarget> out;
  for (FolderTab* tab : in_bar_order(tabs_, view_)) out.push_back(tab->target());
  return out;
}

// Counts in bar order, matching targets() and select_tab(). Zero also stands for no shown tab.
std::size_t FolderWindow::selected_index() const {
  const auto ordered = in_bar_order(tabs_, view_);
  for (std::size_t i = 0; i < ordered.size(); ++i)
    if (ordered[i] == shown_) return i;
  return 0;
}

void FolderWindow::select_tab(std::size_t position) {
  const auto ordered = in_bar_order(tabs_, view_);
  // The tab bar's selection drives the window's, as a click on a tab does.
  if (position < ordered.size()) view_.select_document(ordered[position]->content());
}

std::string FolderWindow::state_json() const {
  nlohmann::json tabs = nlohmann::json::array();
  for (const auto& tab : tabs_) tabs.push_back(tab->state());
  // The warm view's address is given as decimal text, so two states can be compared to see whether
  // it is the same view. The source bar is null unless it has a mirror.
  nlohmann::json out{
      {"kind", "folder"},
      {"identifier", identifier_},
      {"title", window_ ? gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "" : ""},
      {"visible", visible()},
      {"minimised", minimised()},
      {"pages", view_.document_count()},
      {"first_painted_at", first_painted_at_},
      {"warm",
       {{"ready", warm_ && warm_->is_ready()},
        {"loading", warm_ && warm_->view() && !warm_->is_ready()},
        {"view", warm_ && warm_->view()
                     ? std::to_string(reinterpret_cast<std::uintptr_t>(warm_->view()))
                     : std::string()}}},
      {"selected", -1},
      {"source_bar", source_bar_ && source_bar_->mirror()
                         ? nlohmann::json::parse(source_bar_->bar().state_json())
                         : nlohmann::json(nullptr)},
      {"tabs", tabs}};
  int width = 0, height = 0;
  // GTK keeps the default size up to date as the user resizes, and while maximised it still holds
  // the size to return to.
  gtk_window_get_default_size(window_, &width, &height);
  out["size"] = {width, height};
  out["maximised"] = gtk_window_is_maximized(window_) != FALSE;
  // An index into the "tabs" array above, so in creation order, unlike selected_index(). With A,
  // B, C created in that order, C shown and dragged to the front, this gives 2 and
  // selected_index() gives 0. It stays -1 when no tab is shown.
  for (std::size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].get() == shown_) out["selected"] = i;
  nlohmann::json buttons = nlohmann::json::array();
  for (const auto& [name, button] : view_.sidebar_tab_buttons()) {
    // A button whose child is not a label gives an empty text and its own bounds in place of the
    // label's.
    auto* label = dynamic_cast<const Gtk::Label*>(button->get_child());
    buttons.push_back({{"name", name},
                       {"label", label ? label->get_text().raw() : std::string()},
                       {"active", button->get_active()},
                       {"bounds", label ? surface_bounds(*label) : surface_bounds(*button)}});
  }
  nlohmann::json layout{{"window", surface_bounds(*Glib::wrap(GTK_WIDGET(window_)))},
                        {"sidebar", surface_bounds(view_.sidebar())},
                        {"tabs", buttons}};
  // Merges the tab's entries into the same object; an entry with a name already used here would
  // replace it.
  if (shown_) layout.update(shown_->sidebar_layout());
  out["layout"] = layout;
  return out.dump();
}

void FolderWindow::open_quick_open() {
  if (!shown_) return;
  if (auto* parent = Glib::wrap(window_)) shown_->open_quick_open(*parent);
}

void FolderWindow::search_for(const std::string& query, bool regex) {
  if (shown_) shown_->search_for(query, regex);
}

void FolderWindow::search_folder() {
  if (shown_) shown_->search_folder();
}

// False covers both no shown tab and no such hit in it.
bool FolderWindow::show_search_hit(unsigned file, unsigned hit) {
  return shown_ && shown_->show_search_hit(file, hit);
}

bool FolderWindow::pick_file_row(unsigned position, bool new_tab) {
  if (!shown_) return false;
  return shown_->pick_file_row(position, new_tab);
}

}  // namespace quarnel::app::gtk
