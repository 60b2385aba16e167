#pragma once
// A document shown in a document window: a page of the window's tab view, laid out as the
// document's sidebar beside its detail column. The window (its frame: the header bar with the
// section pill, find, compare and menu buttons, the tab view and the window's own keys) holds
// one such page, or several once documents are opened as tabs beside one another; the header
// follows the selected one. The detail column reads, follows and renders the document.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/paned.h>
#include <gtkmm/togglebutton.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/document_detail.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
struct _AdwTabView;

namespace quarnel::app::model {
class DocumentSession;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class DocumentSidebarView;
class DocumentFrame;

struct DocumentWindowHooks {
  std::function<void()> closed;  // the window is gone; the owner drops the object
  std::function<void(const std::string& uri)> open_link;
  std::function<void()> first_paint;
  // The window became the active one.
  std::function<void()> activated;
  // The document's session is on screen (from the page's first paint), and is gone.
  std::function<void(const std::shared_ptr<model::DocumentSession>&)> session_shown;
  std::function<void(const model::DocumentSession&)> session_left;
};

class DocumentWindow {
 public:
  // In a window of its own, or as a tab of `beside`'s window, just after it. `adopted`, a
  // session read aloud is reading in the background for this file, becomes the document's
  // own: it shows that reading instead of reading the file again.
  DocumentWindow(GtkApplication* app, DocumentWindowServices services, std::string path,
                 DocumentWindowHooks hooks, DocumentWindow* beside = nullptr,
                 std::shared_ptr<model::DocumentSession> adopted = nullptr);
  ~DocumentWindow();
  DocumentWindow(const DocumentWindow&) = delete;
  DocumentWindow& operator=(const DocumentWindow&) = delete;

  // Selects the document's tab and brings its window forward.
  void present();
  // The window that shows the document, shared by its tabs.
  GtkWindow* gtk_window() const { return window_; }
  // Asks the owner to drop the document, as its tab's close button does; the last tab's
  // window goes with it.
  void close();
  // The tabs of the document's window, and the one selected there (this or another).
  std::size_t tabs_in_window() const;
  DocumentWindow* selected_in_window() const;
  // The documents of the window in the order its tab bar shows them.
  std::vector<DocumentWindow*> window_tabs() const;
  // The same, asked later: none once the window is gone.
  std::function<DocumentWindow*()> window_selection() const;
  // The document's canonical path; follows a rename within its folder.
  const std::string& path() const { return detail_->path(); }
  std::string title() const { return detail_->title(); }

  void open_find() { detail_->open_find(); }
  void close_find() { detail_->close_find(); }
  void retry_preview() { detail_->retry_preview(); }

  // The window's state as a JSON object, for the test interface.
  std::string state_json() const;
  DocumentDetail& detail() { return *detail_; }
  PreviewPane& preview() { return detail_->preview(); }
  // The sidebar; none until the document has painted (or cannot).
  DocumentSidebarView* sidebar() { return sidebar_.get(); }
  const std::shared_ptr<model::DocumentSession>& session() const { return session_; }
  void show_sidebar_tab(model::SidebarTab tab);

 private:
  friend class DocumentFrame;
  void build();
  void open_document();
  void start(std::string text);
  void start_with(std::shared_ptr<model::DocumentSession> session);
  void show_title();
  void show_column_visibility();
  void fit_sidebar();
  void build_sidebar();
  void toggle_read_aloud();

  DocumentWindowServices s_;
  DocumentWindowHooks hooks_;
  std::shared_ptr<model::PreviewController> controller_;
  std::unique_ptr<model::PreviewBehaviour> behaviour_;
  std::shared_ptr<model::DocumentSession> session_;
  std::shared_ptr<model::DocumentSession> adopted_;
  bool shown_ = false;

  std::shared_ptr<DocumentFrame> frame_;
  GtkWindow* window_ = nullptr;
  Gtk::Paned page_{Gtk::Orientation::HORIZONTAL};
  Gtk::Box sidebar_slot_{Gtk::Orientation::VERTICAL, 0};
  std::unique_ptr<DocumentDetail> detail_;
  std::unique_ptr<DocumentSidebarView> sidebar_;
  // The window's own tab; the sidebar and the detail's requests both write it.
  model::SidebarTab sidebar_tab_ = model::SidebarTab::outline;
  std::vector<runtime::Subscription> observers_;
  runtime::Registration sidebar_wait_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
