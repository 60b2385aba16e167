#pragma once
// The folder window's full-text search: a field, the three switches, the error in red and
// the hits grouped by document. The window's FolderSearch holds everything shown; the
// search runs while this view exists.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/togglebutton.h>

#include "quarnel/app/folder_search.hpp"

namespace quarnel::app::gtk {

class SearchSidebarView : public Gtk::Box {
 public:
  using ShowHit =
      std::function<void(const core_api::SearchFile& file, const core_api::SearchHit& hit)>;
  static constexpr std::string_view kCutNote = "Showing the first 1,000 matches.";

  SearchSidebarView(model::FolderSearch& search, const runtime::Observable<std::int64_t>& revision,
                    runtime::Executor& main, model::FolderSearchRun::Search run, ShowHit show_hit,
                    bool shows_field = true);

  void focus_field();
  // For the test interface: hits in the list, whether the list ends with the cut note,
  // and the list's rows by position (section headers, hits, the cut note).
  std::size_t hit_rows() const { return hit_rows_; }
  bool shows_cut() const { return !rows_.empty() && rows_.back().kind == Row::Kind::cut; }
  std::size_t list_rows() const { return rows_.size(); }
  const Gtk::Label& error_label() const { return error_; }
  const Gtk::Entry& field() const { return field_; }
  // Picks the row at `position` as a click does; false for a header or the cut note.
  bool activate_row(std::size_t position);

 private:
  // What the list shows at one position; the widgets are made only for rows on screen.
  struct Row {
    enum class Kind { header, hit, cut } kind;
    std::size_t file = 0;
    std::size_t hit = 0;
  };
  void show_results();
  void show_options();
  void bind_row(Gtk::ListItem& item);

  model::FolderSearch& search_;
  ShowHit show_hit_;
  Gtk::Entry field_;
  Gtk::Box switches_{Gtk::Orientation::HORIZONTAL, 4};
  Gtk::ToggleButton case_{"Aa"};
  Gtk::ToggleButton word_{"W"};
  Gtk::ToggleButton regex_{".*"};
  Gtk::Label error_;
  Gtk::ScrolledWindow scroller_;
  Gtk::ListView list_;
  Glib::RefPtr<Gtk::StringList> positions_;
  std::vector<Row> rows_;
  std::size_t hit_rows_ = 0;
  bool syncing_ = false;
  std::vector<runtime::Subscription> subscriptions_;
  std::unique_ptr<model::FolderSearchRun> run_;
};

}  // namespace quarnel::app::gtk
