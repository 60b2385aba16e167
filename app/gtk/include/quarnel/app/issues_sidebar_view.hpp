#pragma once
// The issues tab of a page: what the document check found, each row scrolling the preview to
// its line, with "Add as Note" and "Copy Issue" in its menu, and "Add All as Notes" with the
// notice of how many notes were added. The folder window's issues tab adds the whole-folder
// scope around it. The views draw what they are given; their owners feed them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include "quarnel/app/issue_texts.hpp"

namespace quarnel::app::gtk {

class IssuesSidebarView : public Gtk::Box {
 public:
  struct Hooks {
    std::function<void(std::uint64_t line)> show_line;  // scroll the page, set the reading line
    model::IssueNotice::Add add;                        // the issues become notes
    std::function<void(const std::string&)> copy;       // plain text to the clipboard
    std::function<void()> on_select;                    // may be empty
  };
  IssuesSidebarView(runtime::Executor& main, Hooks hooks);

  // `file` is the name in front of a copied issue; `can_add` is false where notes can't be saved.
  void show(std::vector<core_api::CheckIssue> issues, bool check_links, bool can_add,
            std::string file);

  // For tests and the test interface.
  std::size_t rows() const { return issues_.size(); }
  void choose(std::size_t row);
  void add_as_note(std::size_t row);
  void copy_issue(std::size_t row);
  void add_all();
  const model::IssueNotice& notice() const { return notice_; }
  Gtk::Button& add_all_button() { return add_all_; }
  Gtk::Label& footer_label() { return footer_; }
  Gtk::Widget& empty_state() { return *empty_; }

 private:
  void show_menu(Gtk::Widget& anchor, std::size_t row);

  Hooks hooks_;
  model::IssueNotice notice_;
  std::vector<core_api::CheckIssue> issues_;
  bool can_add_ = false;
  std::string file_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
  Gtk::ListBox list_;
  Gtk::Label footer_;
  Gtk::Widget* empty_ = nullptr;
  Gtk::Box bottom_{Gtk::Orientation::VERTICAL, 4};
  Gtk::Label notice_label_;
  Gtk::Button add_all_{model::kAddAllAsNotes};
  std::vector<runtime::Subscription> observers_;
};

// The folder window's issues tab: "This Page" (the page tab above) or "Whole Folder".
class FolderIssuesView : public Gtk::Box {
 public:
  enum class Scope { page, folder };
  struct Hooks {
    std::function<void(Scope)> scope_changed;  // the window model keeps the scope
    std::function<void(const core_api::FileIssues& file, const core_api::CheckIssue& issue)> open;
    std::function<void(const std::string&)> copy;
  };
  FolderIssuesView(Gtk::Widget* page_view, Hooks hooks);

  void show_scope(Scope scope);
  // Without a page open, "This Page" says so.
  void set_has_page(bool has_page);
  // None: no check has finished yet for this window.
  void show_folder(const std::optional<std::vector<core_api::FileIssues>>& files);

  std::vector<std::string> section_headers() const { return headers_; }
  void choose(std::size_t section, std::size_t row);
  void copy_issue(std::size_t section, std::size_t row);

 private:
  Hooks hooks_;
  bool syncing_ = false;
  bool has_page_ = false;
  Gtk::Box picker_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::ToggleButton page_{"This Page"};
  Gtk::ToggleButton folder_{"Whole Folder"};
  Gtk::Stack stack_;
  Gtk::Widget* no_page_ = nullptr;
  Gtk::Box checking_{Gtk::Orientation::VERTICAL, 6};
  Gtk::Widget* no_issues_ = nullptr;
  Gtk::ScrolledWindow folder_scroller_;
  Gtk::Box folder_list_{Gtk::Orientation::VERTICAL, 0};
  std::optional<std::vector<core_api::FileIssues>> files_;
  std::vector<std::string> headers_;
};

}  // namespace quarnel::app::gtk
