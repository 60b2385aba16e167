#pragma once
// The sheets in which the reader picks an older version to compare with: a date, a branch
// or a commit. Each is a modal window over the document window, built afresh on every
// opening; it closes before the comparison it starts has found anything.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/filterlistmodel.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listview.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/window.h>

#include "quarnel/app/compare_sheet.hpp"
#include "quarnel/app/older_version.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::gtk {

struct CompareSheetHooks {
  // With the commit list the target was picked from, when the sheet shows one.
  std::function<void(const model::CompareTarget&, model::VersionSource::PickedFrom)> compare;
  std::function<void()> closed;  // after the window is hidden, compared or not
};

// The shared layout: a heading, the content, and "Cancel" with the confirm button; Escape
// cancels and Return confirms.
class CompareSheetFrame {
 public:
  CompareSheetFrame(Gtk::Window* parent, const std::string& title, int width, int height,
                    CompareSheetHooks hooks);
  virtual ~CompareSheetFrame();
  CompareSheetFrame(const CompareSheetFrame&) = delete;
  CompareSheetFrame& operator=(const CompareSheetFrame&) = delete;

  void present() { window_.present(); }
  void cancel();
  virtual void confirm() = 0;
  Gtk::Window& window() { return window_; }
  Gtk::Button& compare_button() { return compare_; }
  bool is_open() const { return open_; }

 protected:
  Gtk::Box& content() { return content_; }
  // Closes first, then starts the comparison.
  void choose(const model::CompareTarget& target,
              model::VersionSource::PickedFrom picked_from = nullptr);

  Gtk::Window window_;
  Gtk::Box root_{Gtk::Orientation::VERTICAL, 12};
  Gtk::Box content_{Gtk::Orientation::VERTICAL, 12};
  Gtk::Button compare_{"Compare"};
  CompareSheetHooks hooks_;
  bool open_ = true;
};

class CompareDateSheet final : public CompareSheetFrame {
 public:
  CompareDateSheet(Gtk::Window* parent, model::WallTime now, const model::DateSettings& dates,
                   CompareSheetHooks hooks);
  void confirm() override;
  // The moment the picker shows; "Compare" is off for one after the sheet's now.
  model::WallTime chosen();
  void show_moment(model::WallTime moment);
  Gtk::Calendar& calendar() { return calendar_; }
  Gtk::SpinButton& hour() { return hour_; }
  Gtk::SpinButton& minute() { return minute_; }

 private:
  void changed();
  model::WallTime now_;
  int seconds_ = 0;  // the initial moment's seconds, kept while the reader picks minutes
  Gtk::Calendar calendar_;
  Gtk::SpinButton hour_, minute_;
};

class CompareBranchSheet final : public CompareSheetFrame {
 public:
  using Load = std::function<void(std::function<void(model::VersionSource::Branches)>)>;
  CompareBranchSheet(Gtk::Window* parent, Load load, CompareSheetHooks hooks);
  void confirm() override;
  void set_filter(const std::string& text) { filter_.set_text(text); }
  std::vector<std::string> shown() const;
  std::string overlay_text() const {
    return status_.get_visible() ? status_.get_text().raw() : std::string();
  }
  bool loading() const { return state_.loading; }
  void select(const std::string& name);
  void activate(std::size_t shown_index);

 private:
  void loaded(model::VersionSource::Branches branches);
  void refilter();
  model::BranchSheetState state_;
  Gtk::SearchEntry filter_;
  Glib::RefPtr<Gtk::StringList> names_ = Gtk::StringList::create({});
  Glib::RefPtr<Gtk::FilterListModel> filtered_;
  Glib::RefPtr<Gtk::SingleSelection> selection_;
  Gtk::ListView list_;
  Gtk::Label status_;
  Gtk::Spinner spinner_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CompareHistorySheet final : public CompareSheetFrame {
 public:
  using Load =
      std::function<void(std::int64_t limit, std::function<void(model::VersionSource::History)>)>;
  CompareHistorySheet(Gtk::Window* parent, Load load, const model::DateSettings& dates,
                      CompareSheetHooks hooks);
  void confirm() override;
  const model::HistorySheetState& state() const { return state_; }
  // "Load More", "Try Again" or "" after the rows.
  std::string after_rows() const;
  void press_after_rows();
  std::string overlay_text() const {
    return status_.get_visible() ? status_.get_text().raw() : std::string();
  }
  void activate(std::size_t row);
  void select(std::size_t row);

 private:
  void run();
  void rebuild();
  model::HistorySheetState state_;
  Load load_;
  model::DateSettings dates_;
  Gtk::ListBox list_;
  Gtk::Label status_;
  Gtk::Spinner spinner_;
  bool rebuilding_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
