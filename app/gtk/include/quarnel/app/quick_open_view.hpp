#pragma once
// The quick-open sheet over a folder window: a field, the core's ranked documents and
// headings for what is typed, Return to open in place, Control-Return for a new tab.

#include <cstdint>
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
    ~QuickOpenView() override { *alive_ = false; }
    QuickOpenModel& model() { return *model_; }
    std::size_t rows() const { return rows_; }
    // For the benchmark: when the last text was typed, and when the answer to it was painted
    // (monotonic microseconds; 0 until then).
    std::int64_t typed_at() const { return typed_at_; }
    std::int64_t answer_painted_at() const { return painted_at_; }

private:
    void show_hits();
    void show_selection();

    std::unique_ptr<QuickOpenModel> model_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Entry field_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    std::size_t rows_ = 0;
    std::int64_t typed_at_ = 0;
    std::int64_t painted_at_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool syncing_ = false;
    std::vector<Subscription> subscriptions_;
};

}  // namespace quarnel::app
