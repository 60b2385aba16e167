#pragma once
// The quick-open sheet over a folder window: a field, the core's ranked documents and
// headings for what is typed, Return to open in place, Control-Return for a new tab.

#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "quarnel/app/quick_open.hpp"

namespace quarnel::app {

class QuickOpenView : public Gtk::Window {
public:
    // `dismiss` is not needed: the sheet closes itself and is dropped by the host on hide.
    QuickOpenView(Gtk::Window& parent, QuickOpenModel::Ask ask, QuickOpenModel::OpenInPlace open,
                  QuickOpenModel::OpenInNewTab open_in_new_tab);
    QuickOpenModel& model() { return *model_; }
    std::size_t rows() const { return rows_; }

private:
    void show_hits();
    void show_selection();

    std::unique_ptr<QuickOpenModel> model_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Entry field_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    std::size_t rows_ = 0;
    bool syncing_ = false;
    std::vector<Subscription> subscriptions_;
};

}  // namespace quarnel::app
