#pragma once
// One tab of a folder window: its model, the document or placeholder it shows, and the
// sidebar views over it, which the toplevel moves into its sidebar while the tab is selected.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/stack.h>
#include <nlohmann/json_fwd.hpp>

#include "folder_review_tabs.hpp"
#include "quarnel/app/document_detail.hpp"
#include "quarnel/app/files_sidebar_view.hpp"
#include "quarnel/app/folder_document_session.hpp"
#include "quarnel/app/folder_search.hpp"
#include "quarnel/app/folder_window.hpp"
#include "quarnel/app/folder_window_content.hpp"
#include "quarnel/app/outline_popover_view.hpp"
#include "quarnel/app/outline_sidebar_view.hpp"
#include "quarnel/app/quick_open_view.hpp"
#include "quarnel/app/search_sidebar_view.hpp"

namespace quarnel::app::gtk {

class FolderTab {
 public:
  struct Context {
    FolderToplevelServices& s;
    GtkWindow* window;
    std::function<void(const std::string& uri)> open_link;
    std::function<void()> document_painted = {};
    // The window's warm web views, handed to each document it shows; none.
    std::shared_ptr<webkit::WarmWebViews> warm = nullptr;
  };
  FolderTab(Context context, const model::FolderTarget& target);
  ~FolderTab();
  FolderTab(const FolderTab&) = delete;
  FolderTab& operator=(const FolderTab&) = delete;

  model::FolderWindowModel& model() const { return *model_; }
  Gtk::Widget& content() { return content_; }
  // The shown document's toolbar items, for the window's header bar: the section pill in the
  // middle (hidden while the document has no headings), the compare menu at the end.
  Gtk::Widget& pill() { return pill_slot_; }
  Gtk::Widget& toolbar_items() { return items_slot_; }
  // The shown document's column; none while no document is shown.
  DocumentDetail* detail() { return detail_.get(); }
  NotesSidebarView* notes_view() { return review_->notes_view(); }
  std::string tab_title() const;
  std::string window_title() const;

  struct SidebarSlots {
    Gtk::Box& files;
    Gtk::Box& search;
    Gtk::Box& outline;
    Gtk::Box& changes;
    Gtk::Box& notes;
    Gtk::Box& issues;
  };
  void attach_sidebar(const SidebarSlots& slots);
  void detach_sidebar();
  void show_sidebar_tab(const std::string& name);
  std::string sidebar_tab_name() const;

  // Starts the model and registers it; `visible` is the window's state.
  void window_shown(bool visible);
  void window_removed();
  void set_visible(bool visible);

  // What the tab shows, as the window's state gives it to the test interface.
  nlohmann::json state() const;
  // The target that shows the tab again as it is now: its folder, the document shown (the
  // one asked for while none is yet), following, and the tab's own identity.
  model::FolderTarget target() const;
  // Where the sidebar's rows and the search field are drawn: the first rows of the files
  // tree with their texts, and the field's bounds.
  nlohmann::json sidebar_layout() const;
  bool pick_file_row(unsigned position, bool new_tab);
  // Selects the Search tab and searches the folder, as typing into its field does.
  void search_for(const std::string& query, bool regex);
  void search_folder();
  // Shows the search's hit as picking its row does; false when there is no such hit.
  bool show_search_hit(std::size_t file, std::size_t hit);
  // The quick-open sheet over `parent`; brought forward when it is up already.
  void open_quick_open(Gtk::Window& parent);

  std::function<void()> on_title;
  std::function<void()> on_follow;
  std::function<void(const std::string& name)> on_sidebar_tab;

 private:
  void show_content();
  void session_changed();
  void drop_detail();
  void show_tree();
  void show_request(const std::optional<model::RequestSection::Shown>& shown);
  void open_file(const std::string& path, bool new_tab);

  Context c_;
  model::FolderTarget target_;
  std::shared_ptr<model::FolderWindowModel> model_;
  std::function<void(const files::Url&)> new_tab_;
  model::FolderSearch search_;

  Gtk::Stack content_;
  Gtk::Box document_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box notice_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label notice_text_;
  Gtk::Button notice_dismiss_;
  Gtk::Box detail_slot_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box pill_slot_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Box items_slot_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::Widget* placeholder_ = nullptr;
  Gtk::Widget* loading_ = nullptr;

  std::unique_ptr<FilesSidebarView> files_;
  std::unique_ptr<model::RequestSection> request_;
  std::unique_ptr<SearchSidebarView> search_view_;
  std::unique_ptr<OutlineSidebarView> outline_;
  Gtk::Box outline_holder_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box* outline_slot_ = nullptr;
  std::unique_ptr<FolderReviewTabs> review_;

  std::shared_ptr<model::SessionFolderDocument> shown_;
  // A fresh column for every document shown, dropped before the document goes.
  std::unique_ptr<DocumentDetail> detail_;
  std::unique_ptr<QuickOpenView> quick_open_;
  std::vector<runtime::Subscription> model_subs_;
  runtime::Observable<std::vector<core_api::OutlineEntry>> no_outline_;
  runtime::Observable<std::optional<std::string>> no_section_;
  runtime::Observable<std::optional<int>> no_request_;
  std::optional<model::FolderContent> content_kind_;
  // When the tree and the search's answer were last painted, for the benchmark.
  std::int64_t tree_painted_at_ = 0;
  std::size_t tree_painted_rows_ = 0;
  std::size_t tree_stamping_rows_ = 0;
  bool session_waits_for_tree_ = false;
  runtime::Registration tree_paint_wait_;
  std::int64_t search_painted_at_ = 0;
  std::string search_painted_query_;
  // The tree's rows as the state lists them, made again only for a new revision.
  mutable std::vector<std::string> tree_rows_;
  mutable std::optional<std::int64_t> tree_rows_revision_;
  std::optional<std::int64_t> received_revision_;

  bool started_ = false;
  bool registered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
