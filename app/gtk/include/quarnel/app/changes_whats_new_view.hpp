#pragma once
// The folder's what's-new list for the files sidebar: the documents changed since the last
// visit (or, for a remote copy, since its changes were last marked seen), each opening itself
// and, for a changed one, its comparison; "Mark All as Seen" starts a new baseline. Hidden
// while nothing changed. The view keeps no state of its own beyond what it last drew.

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

class WhatsNewView : public Gtk::Box {
 public:
  struct Hooks {
    std::function<void()> mark_all_seen;
    std::function<void(const core_api::ChangedDocument&)> open;
    // The tree's title of a document by its path relative to the folder; none: not in the tree.
    std::function<std::optional<std::string>(const std::string& path)> title_of;
  };
  explicit WhatsNewView(Hooks hooks, model::DateStyle style = {});

  void show(const std::optional<core_api::FolderChanges>& changes,
            std::optional<std::uint64_t> since, const std::optional<model::CopyWhatsNew>& copy);

  // For tests.
  const Gtk::Label& title() const { return title_; }
  Gtk::Button& mark_all_seen_button() { return mark_; }
  const std::vector<model::WhatsNewRowText>& rows() const { return rows_; }
  std::vector<std::string> footer_lines() const;
  // Presses the row as the reader would; a removed document's row does nothing.
  void press_row(std::size_t index);

 private:
  Hooks hooks_;
  model::DateStyle style_;
  std::vector<core_api::ChangedDocument> documents_;
  std::vector<model::WhatsNewRowText> rows_;
  Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label title_;
  Gtk::Button mark_{model::kMarkAllSeen};
  Gtk::ScrolledWindow scroller_;
  Gtk::ListBox list_;
  Gtk::Box footer_{Gtk::Orientation::VERTICAL, 2};
};

}  // namespace quarnel::app::gtk
