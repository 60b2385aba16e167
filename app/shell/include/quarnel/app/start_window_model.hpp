#pragma once
// The Start window's rows and state: recent folders, remote copies, favorites and recent
// documents, a filter over them, a selection, and every action the window takes. Rows come
// from source functions and things open through action functions, so the model runs without
// the application's stores. Use on the main executor.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::shell {

// A local copy of a repository folder or file on a forge.
struct RemoteCopy {
  std::string id;
  std::string path;
  std::string host;
  std::string project;
  std::string link;
  friend bool operator==(const RemoteCopy&, const RemoteCopy&) = default;
};

struct Favorite {
  std::string id;  // the UUID's text
  std::string name;
  bool keep_offline = false;
  bool remote = false;
  std::string url;   // a remote place
  std::string path;  // a local place
  bool is_folder = false;
  friend bool operator==(const Favorite&, const Favorite&) = default;
};

class StartWindowModel {
 public:
  struct Row {
    enum class Kind { folder, copy, favorite, document };
    std::string id;
    Kind kind = Kind::folder;
    std::string name;
    std::string detail;
    std::string icon;
    bool exists = true;
    files::Url url = files::Url::other("");  // folder and document rows
    RemoteCopy copy;
    Favorite favorite;
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Section {
    std::string title;
    std::vector<Row> rows;
    friend bool operator==(const Section&, const Section&) = default;
  };
  struct Sources {
    std::function<std::vector<files::Url>()> recent_folders;
    std::function<std::vector<RemoteCopy>()> copies;
    std::function<std::vector<Favorite>()> favorites;
    std::function<std::vector<files::Url>()> documents;
    // True when the folder is there; none when no granted folder lets us look.
    std::function<std::optional<bool>(const files::Url&)> exists;
    std::function<void(const files::Url&)> remove_folder;
  };
  struct Actions {
    std::function<void(const files::Url&)> open_folder;
    std::function<void(const RemoteCopy&)> open_copy;
    std::function<void(const Favorite&)> open_favorite;
    std::function<void(const files::Url&)> open_document;
    std::function<void()> open_folder_panel;
    std::function<void()> open_file_panel;
    std::function<void()> open_url;
    std::function<void()> open_clipboard;
    std::function<void()> open_welcome;
  };
  using Action = std::function<void()> Actions::*;

  StartWindowModel(Sources sources, Actions actions, settings::DefaultsStore& defaults);

  void reload();
  const std::string& filter() const { return filter_; }
  void set_filter(std::string text);
  const std::optional<std::string>& selection() const { return selection_; }
  void set_selection(std::optional<std::string> id);

  std::vector<Section> sections() const;
  // Every row the filter and the documents' toggle could show, in the order they show: what
  // `sections` shows is always a selection of these, in the same order.
  std::vector<Section> all_sections() const;
  std::vector<Row> rows() const;
  bool is_empty() const;
  void move_selection(int step);
  std::optional<Row> return_target() const;
  std::string primary_title() const;
  void open(const Row& row);
  // One of the window's buttons.
  void run(Action action);
  // Return: the return target, else the folder chooser.
  void primary();
  void remove_selection();
  bool show_at_launch() const;
  void set_show_at_launch(bool shown);
  void closed();
  bool closes_for_new_window(std::optional<runtime::Duration> launch_shown_at,
                             runtime::Duration now) const;

  static const std::string& real_home();
  static std::string abbreviated(const files::Url& url, std::string_view home);
  // "“x” isn't there any more. It may have been moved or deleted."
  static std::string missing_folder_message(std::string_view name);

  bool shows_documents = false;
  std::optional<std::string> problem;
  bool awaiting_open = false;
  bool interacted = false;
  bool opened_elsewhere = false;
  const std::vector<Row>& folders() const { return folders_; }
  const std::vector<Row>& documents() const { return documents_; }

  // Called after every change the view shows.
  std::function<void()> changed;

 private:
  std::vector<Row> matching(const std::vector<Row>& rows) const;
  void notify() const {
    if (changed) changed();
  }

  Sources sources_;
  Actions actions_;
  settings::DefaultsStore& defaults_;
  std::string filter_;
  std::optional<std::string> selection_;
  std::vector<Row> folders_, copies_, favorites_, documents_;
};

}  // namespace quarnel::app::shell
