#pragma once
// The folder window's full-text search: a field, the three switches, the error in red and
// the hits grouped by document. The window's FolderSearch holds everything shown; the
// search runs while this view exists.

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>

#include "quarnel/app/folder_search.hpp"

namespace quarnel::app {

class SearchSidebarView : public Gtk::Box {
public:
    using ShowHit = std::function<void(const SearchFile& file, const SearchHit& hit)>;

    SearchSidebarView(FolderSearch& search, const Observable<std::int64_t>& revision, Executor& main,
                      FolderSearchRun::Search run, ShowHit show_hit, bool shows_field = true);

    void focus_field();
    // For the test interface: section headers and rows as shown.
    std::size_t hit_rows() const { return hit_rows_; }
    const Gtk::Label& error_label() const { return error_; }
    const Gtk::Label& cut_label() const { return cut_; }

private:
    void show_results();
    void show_options();

    FolderSearch& search_;
    ShowHit show_hit_;
    Gtk::Entry field_;
    Gtk::Box switches_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::ToggleButton case_{"Aa"};
    Gtk::ToggleButton word_{"W"};
    Gtk::ToggleButton regex_{".*"};
    Gtk::Label error_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label cut_{"Showing the first 1,000 matches."};
    std::size_t hit_rows_ = 0;
    bool syncing_ = false;
    std::vector<Subscription> subscriptions_;
    std::unique_ptr<FolderSearchRun> run_;
};

}  // namespace quarnel::app
