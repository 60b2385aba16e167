#pragma once
// Version comparison in a document window: the compare menu in the header bar, the compare
// bar above the preview and the three sheets. It gives the preview behaviour the
// document's version sources (the last reading, then Git) and asks them in turn.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/compare_sheets.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/mirror_forge.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/version_menu.hpp"

namespace quarnel::app::gtk {

// The words of the bar, for the test interface and the bar itself.
struct CompareBarText {
  std::string title;
  std::optional<std::string> counts;
  bool next = false;
};
CompareBarText compare_bar_text(const model::ActiveComparison& comparison);

class CompareHost {
 public:
  struct Services {
    core_api::CoreApi& core;
    runtime::BackgroundPool& pool;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
    // The remote copy holding a file, and the client of its service; without them every
    // document compares with its local Git history.
    std::function<std::optional<model::MirrorCopy>(const files::Url&)> mirror_containing = {};
    model::ForgeFactory forge = {};
    // The commit last reviewed under a request's review key.
    std::function<std::optional<std::string>(const std::string&)> reviewed = {};
    // Records that a request was reviewed up to a commit.
    std::function<void(const std::string& key, const std::string& commit)> record_review = {};
  };
  CompareHost(Gtk::Window* window, Services services, model::PreviewBehaviour& behaviour);
  ~CompareHost();
  CompareHost(const CompareHost&) = delete;
  CompareHost& operator=(const CompareHost&) = delete;

  Gtk::MenuButton& menu_button() { return menu_button_; }
  Gtk::Box& bar() { return bar_; }

  void compare(const model::CompareTarget& target,
               model::VersionSource::PickedFrom picked_from = nullptr) {
    behaviour_.compare(target, std::move(picked_from));
  }
  void open_date_sheet();
  void open_branch_sheet();
  void open_history_sheet();
  CompareSheetFrame* sheet() { return sheet_.get(); }
  // The menu as last built: its entries' titles, "-" for a divider, "Branch ▸"/"Since ▸" for
  // submenus.
  std::vector<std::string> menu_titles() const;
  void refresh_menu();
  // The bar's state as JSON text, for the test interface.
  std::string state_json() const;

 private:
  std::vector<std::shared_ptr<model::VersionSource>> sources(const files::Url& file) const;
  std::optional<files::Url> file() const;
  void rebuild_menu();
  void rebuild_bar();
  void show_sheet(std::unique_ptr<CompareSheetFrame> sheet);
  CompareSheetHooks sheet_hooks();

  Gtk::Window* window_;
  Services s_;
  model::PreviewBehaviour& behaviour_;
  Gtk::MenuButton menu_button_;
  Glib::RefPtr<Gio::Menu> menu_ = Gio::Menu::create();
  Glib::RefPtr<Gio::SimpleActionGroup> actions_ = Gio::SimpleActionGroup::create();
  std::vector<std::string> titles_;
  std::vector<model::SinceChoice> since_;
  Gtk::Box bar_{Gtk::Orientation::HORIZONTAL, 10};
  Gtk::Label bar_title_, bar_counts_;
  Gtk::Button next_, done_{"Done"};
  std::unique_ptr<CompareSheetFrame> sheet_;
  std::vector<runtime::Subscription> observers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
