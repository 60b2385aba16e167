#pragma once
// The changes tab (the blocks changed since a baseline, each scrolling the preview to its
// first line, and "Mark as Read"), and the list of commits since the last reading that the
// unread bar presents.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include "quarnel/app/changes_list.hpp"

namespace quarnel::app::gtk {

class ChangesSidebarView : public Gtk::Box {
 public:
  struct Hooks {
    std::function<void(std::int64_t line)> show_line;  // scroll the page, set the reading line
    std::function<void()> mark_as_read;
  };
  explicit ChangesSidebarView(Hooks hooks, model::DateStyle style = {});
  void show(const std::optional<model::ChangeList>& list);

  std::size_t rows() const { return entries_.size(); }
  void choose(std::size_t row);
  const Gtk::Label& title_label() const { return title_; }
  Gtk::Widget& empty_state() { return *empty_; }

 private:
  Hooks hooks_;
  model::DateStyle style_;
  std::vector<model::ChangeEntry> entries_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Label title_;
  Gtk::ListBox list_;
  Gtk::Button mark_{model::kMarkAsRead};
  Gtk::Widget* empty_ = nullptr;
};

class UnreadCommitsListView : public Gtk::Box {
 public:
  static constexpr int kWidth = 380, kHeight = 300;
  explicit UnreadCommitsListView(const core_api::CommitsSince& commits,
                                 const model::DateStyle& style = {});
  const Gtk::Label& heading() const { return heading_; }
  const Gtk::Label& more() const { return more_; }
  std::size_t rows() const { return rows_; }

 private:
  Gtk::Label heading_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Label more_;
  std::size_t rows_ = 0;
};

}  // namespace quarnel::app::gtk
