#pragma once
// The source line above a window that shows a remote copy: where the copy comes from and
// how fresh it is, with Refresh, the accounts it can be read as, and its star. The host
// follows the registry of shown copies and rebuilds the bar whenever a copy or a status
// changes. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/spinner.h>

#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/app/remote_sources.hpp"

namespace quarnel::app::gtk {

// What windows need to carry source bars; without `sources` no window shows one.
struct RemoteSourceServices {
  remote::RemoteSources* sources = nullptr;
  // The accounts that may read a link's repository, when there is a choice.
  std::function<forge_clients::RemoteAccounts::ReadAs(const core_api::RemoteLinkRecord&)> read_as =
      {};
  // From now on the link is read as the account.
  std::function<void(const core_api::RemoteLinkRecord&, const forge::ForgeAccount&)> read = {};
  // The favorites: none shows no star.
  std::function<bool(const files::Url&)> is_favorite = {};
  std::function<void(const files::Url&, bool is_folder)> toggle_favorite = {};
};

class RemoteSourceBar : public Gtk::Box {
 public:
  struct Model {
    std::string host;
    std::string source;
    remote::SourceStatus status;
    std::optional<std::string> capped;
    bool is_favorite = false;
    bool shows_star = true;
    std::vector<forge::ForgeAccount> accounts;  // a menu only for two or more
    std::optional<forge::ForgeAccount> current;
    std::function<void()> refresh;
    std::function<void()> toggle_favorite;
    std::function<void(const forge::ForgeAccount&)> choose;
  };
  RemoteSourceBar();
  void show(Model model);
  // The bar as drawn, for the test interface.
  std::string state_json() const;
  // An announcement for a status that changed while shown; none for the first one.
  const std::optional<std::string>& last_announcement() const { return announced_; }

 private:
  Model model_;
  bool shown_once_ = false;
  std::optional<std::string> announced_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 10};
  Gtk::Image symbol_;
  Gtk::Box lines_{Gtk::Orientation::VERTICAL, 2};
  Gtk::Label source_, status_, capped_;
  Gtk::Spinner spinner_;
  Gtk::Button refresh_;
  Gtk::MenuButton read_as_;
  Gtk::Button star_;
};

// The bar of whatever copy holds the window's current place; hidden outside the copies.
class RemoteSourceBarHost {
 public:
  explicit RemoteSourceBarHost(RemoteSourceServices services);
  ~RemoteSourceBarHost();
  RemoteSourceBarHost(const RemoteSourceBarHost&) = delete;
  RemoteSourceBarHost& operator=(const RemoteSourceBarHost&) = delete;

  Gtk::Widget& widget() { return bar_; }
  void set_place(const std::optional<files::Url>& place);
  std::optional<mirrors::RemoteMirror> mirror() const { return mirror_; }
  RemoteSourceBar& bar() { return bar_; }
  void refresh();

 private:
  void rebuild();

  RemoteSourceServices s_;
  RemoteSourceBar bar_;
  std::optional<files::Url> place_;
  std::optional<mirrors::RemoteMirror> mirror_;
  runtime::Subscription watching_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
