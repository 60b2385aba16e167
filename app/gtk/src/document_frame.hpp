#pragma once
// The toplevel of document windows: the header bar, the tab view whose pages are documents
// and the window's own keys. The header's items (title, section pill, compare menu, sidebar
// button) are the selected document's; find, read aloud, export and the document keys act on
// it. Shared by the documents it shows; the last one to go destroys the window.

#include <cstddef>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
struct _AdwTabView;
struct _AdwTabPage;

namespace quarnel::app::gtk {

class DocumentWindow;
class DocumentDetail;

class DocumentFrame {
 public:
  explicit DocumentFrame(GtkApplication* app);
  ~DocumentFrame();
  DocumentFrame(const DocumentFrame&) = delete;
  DocumentFrame& operator=(const DocumentFrame&) = delete;

  GtkWindow* window() const { return window_; }
  // A new page for the document, after `beside` (else last), selected.
  void add(DocumentWindow& tab, DocumentWindow* beside);
  void remove(DocumentWindow& tab);
  void select(DocumentWindow& tab);
  DocumentWindow* selected() const { return shown_; }
  DocumentDetail* selected_detail() const;
  std::size_t count() const { return tabs_.size(); }
  // The documents in the order the tab bar shows them.
  std::vector<DocumentWindow*> in_order() const;
  // The tab view's own count, which follows count() unless a page was lost or duplicated.
  int pages() const;

  // The document's title or column changed: its tab, and the header while it is selected.
  void title_changed(DocumentWindow& tab);
  void column_changed(DocumentWindow& tab);

 private:
  void build(GtkApplication* app);
  void show(DocumentWindow* tab);
  void selection_changed();
  void ensure_tab_bar();
  // Brings a page dragged into another tab view back to this one, at `position`.
  void take_back(GtkWidget* child, int position);
  DocumentWindow* tab_of(_AdwTabPage* page) const;
  _AdwTabPage* page_of(DocumentWindow& tab) const;

  GtkWindow* window_ = nullptr;
  GtkWidget* header_ = nullptr;
  GtkWidget* window_title_ = nullptr;
  _AdwTabView* tab_view_ = nullptr;
  Gtk::Box title_box_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::ToggleButton sidebar_button_;
  std::vector<DocumentWindow*> tabs_;
  DocumentWindow* shown_ = nullptr;
  // A page closed by its document, not by the tab's close button.
  bool removing_ = false;
  bool syncing_ = false;
  bool has_bar_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
