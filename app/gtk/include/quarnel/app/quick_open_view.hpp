#pragma once
// The quick-open sheet over a folder window: a field, the core's ranked documents and
// headings for what is typed, Return to open in place, Control-Return for a new tab.

#include <cstdint>
#include <memory>
#include <set>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

#include "quarnel/app/quick_open.hpp"

namespace quarnel::app::gtk {

class QuickOpenView : public Gtk::Window {
 public:
  // `dismiss` is not needed: the sheet closes itself and is dropped by the host on hide.
  QuickOpenView(Gtk::Window& parent, model::QuickOpenModel::Ask ask,
                model::QuickOpenModel::OpenInPlace open,
                model::QuickOpenModel::OpenInNewTab open_in_new_tab);
  ~QuickOpenView() override;
  model::QuickOpenModel& model() { return *model_; }
  std::size_t rows() const { return rows_; }
  // For the benchmark: when the last text was typed, and when the answer to it was painted
  // (monotonic microseconds; 0 until then).
  std::int64_t typed_at() const { return typed_at_; }
  std::int64_t answer_painted_at() const { return painted_at_; }
  // The frame clock's interval when that answer was painted (microseconds; 0 until then).
  std::int64_t painted_frame_interval() const { return frame_interval_; }

 private:
  void show_hits();
  void show_selection();
  void bind_row(Gtk::ListItem& item);

  std::unique_ptr<model::QuickOpenModel> model_;
  // The list items bound now; emptied with the list's model before the members go.
  std::set<Gtk::ListItem*> bound_;
  Gtk::Box box_{Gtk::Orientation::VERTICAL, 8};
  Gtk::Entry field_;
  Gtk::ScrolledWindow scroller_;
  // One position per hit; the rows on screen are bound from the model's hits, and the
  // list keeps the same items while the number of hits stays, so a keystroke only rebinds.
  Gtk::ListView list_;
  Glib::RefPtr<Gtk::StringList> positions_;
  Glib::RefPtr<Gtk::SingleSelection> selection_;
  std::size_t rows_ = 0;
  std::int64_t typed_at_ = 0;
  std::int64_t painted_at_ = 0;
  std::int64_t frame_interval_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool syncing_ = false;
  std::vector<runtime::Subscription> subscriptions_;
};

}  // namespace quarnel::app::gtk
