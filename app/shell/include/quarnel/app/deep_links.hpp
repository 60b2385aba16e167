#pragma once
// Links of the app's own scheme handed over from outside ("quarnel-studio://show?path=…",
// "…://open?path=…&anchor=…&broad=1", "…://open?url=https://…"), and the router that turns
// them, and every link followed from one document to another, into a window: a document
// already shown comes forward, a missing one is reported, a file or folder outside the
// granted folders is opened only once the reader says so, and what must happen once a
// document's window shows up (an anchor to jump to, the place it was reached from) waits for
// it a minute at most. The grammar is the core's; this side bounds the text, checks what
// the core read, and never runs anything a link names. Main executor only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::core_api {
class CoreApi;
}  // namespace quarnel::app::core_api

namespace quarnel::app::shell {

// Longer texts are refused before the core reads them; a path and its names stay within
// what the file system takes, an anchor within any heading's id.
inline constexpr std::size_t kMaxLinkBytes = 16 * 1024;
inline constexpr std::size_t kMaxPathBytes = 4095;
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxAnchorBytes = 1024;

enum class LinkError {
  not_ours,    // another scheme
  too_long,    // past kMaxLinkBytes
  unreadable,  // the core read no show, open or web form from it
  bad_path,    // a path or anchor past its bounds
};

// For the log: the text of a link is the sender's and is never written.
std::string_view describe(LinkError error);

struct LinkRequest {
  enum class Kind { show, open, open_url };
  Kind kind = Kind::show;
  // show and open: the named file or folder (a directory URL when the path ends in "/").
  files::Url target = files::Url::file("/");
  std::optional<std::string> anchor;
  bool broad = false;
  // open_url: an HTTPS address with a host.
  std::string url;
  friend bool operator==(const LinkRequest&, const LinkRequest&) = default;
};

// Whether the text is of the app's schemes at all, "quarnel-studio:" or the older
// "quarnel-view:" (letter case ignored, as for any scheme).
bool is_deep_link(std::string_view text);
std::expected<LinkRequest, LinkError> read_deep_link(std::string_view text,
                                                     core_api::CoreApi& core);

// The path key of a file URL: links resolved, standardised. A link given through a symbolic
// link or with "." and ".." meets the document shown under its real name.
std::string path_key(const files::Url& file);

class DeepLinks {
 public:
  // A document window's tab, as the application knows it.
  using TabId = std::uintptr_t;

  static constexpr std::chrono::seconds kWait{60};
  // Per map; past it the oldest entry goes.
  static constexpr std::size_t kMaxWaiting = 100;

  struct Services {
    const runtime::Clock& clock;
    // --- what the router asks ---
    // Whether a window shows the file now.
    std::function<bool(const files::Url& file)> is_shown;
    // Whether a granted folder covers the file or folder.
    std::function<bool(const files::Url& url)> covered;
    // True: it exists. False: it is missing although a granted folder covers it. None: no
    // granted folder covers it, so whether it is there cannot be told.
    std::function<std::optional<bool>(const files::Url& url)> exists;
    // True or false for a directory or another item at the path; none when nothing is there.
    std::function<std::optional<bool>(const std::string& path)> is_directory;
    std::function<bool(const files::Url& folder)> has_folder_window;
    // The home folder, the root, the mount points: granted only when the reader says so.
    std::function<bool(const files::Url& folder)> is_broad;
    // Lower-case extensions of documents, without the dot.
    std::set<std::string> document_extensions;
    // --- what it does ---
    // A modal question; `done` gets true when the reader pressed `button`.
    std::function<void(const std::string& title, const std::string& message,
                       const std::string& button, std::function<void(bool)> done)>
        confirm;
    // A modal alert.
    std::function<void(const std::string& title, const std::string& message)> alert;
    std::function<void(const files::Url& url)> show_not_found;
    // Brings the window that shows the file forward; jumps to the anchor when there is one,
    // recording a step back when asked; gives the shown document its way back when given.
    std::function<void(const files::Url& file, const std::optional<std::string>& anchor,
                       bool record_history, const std::optional<files::DocumentPlace>& from)>
        reveal;
    // Opens the document in a window of its own; it registers once it shows.
    std::function<void(const files::Url& file)> open_document;
    // The folder is covered: recorded among the recent folders and shown in its window.
    std::function<void(const files::Url& folder)> present_folder;
    // The reader is asked to pick and grant the folder, starting there.
    std::function<void(const files::Url& folder)> choose_folder;
    // --- going back and tabs ---
    // A document window's tab showing a document reached from `place` (the active window's
    // first); none when no document was.
    std::function<std::optional<TabId>(const files::DocumentPlace& place)> reached_from = {};
    // Takes the way back remembered for a file whose window another document replaced.
    std::function<std::optional<files::DocumentPlace>(const files::Url& file)> take_replaced = {};
    // Opens the document as a tab just after `beside` in its window; with `replaces`, the
    // `beside` tab closes once the new one stands in its place.
    std::function<void(const files::Url& file, TabId beside, bool replaces)> open_beside = {};
    // --- remote addresses ---
    // An HTTPS address a link asked to open; none leaves the link unanswered but for the
    // alert that this build opens no web addresses.
    std::function<void(const std::string& url)> open_url = {};
  };

  explicit DeepLinks(Services services);

  // A link handed over from outside. A text that is not a link of the app is ignored.
  void handle(std::string_view text, core_api::CoreApi& core);
  void handle(const LinkRequest& link);

  // Shows a place as a followed link does: the window that shows it comes forward, else the
  // document opens and the anchor and the way back wait for its window.
  // A place of `replaces`, without `from`, reached back from a document window's tab that
  // was reached from it: the document takes that tab's place, with its own way back.
  void show(const files::DocumentPlace& place, const std::optional<files::DocumentPlace>& from);

  // Shows a place in a new tab just after `beside`; a document shown already comes forward
  // instead and no tab opens.
  void open_in_new_tab(const files::DocumentPlace& place, TabId beside);

  // What waited for a document whose window now shows it; taken, so applied once.
  struct Arrival {
    std::optional<files::DocumentPlace> origin;
    std::optional<std::string> anchor;
    bool empty() const { return !origin && !anchor; }
  };
  Arrival registered(const files::Url& file);

  void drop_expired();
  std::size_t waiting() const { return anchors_.size() + origins_.size(); }

  // The texts of the questions and alerts.
  static std::string confirm_open_title(const files::Url& url);
  static std::string confirm_broad_title(const files::Url& folder);
  static std::string_view confirm_broad_message();
  static std::string_view web_unavailable_title();
  static std::string web_unavailable_message(std::string_view url);

 private:
  template <typename T>
  struct Waiting {
    T value;
    runtime::Duration since;
  };
  template <typename T>
  void put(std::map<std::string, Waiting<T>>& map, const std::string& key, T value);
  bool is_folder(const files::Url& url) const;
  void folder(const LinkRequest& link);
  void open_folder(const files::Url& folder);
  void confirm_open(const files::Url& url, std::function<void()> then);

  Services s_;
  std::map<std::string, Waiting<std::string>> anchors_;
  std::map<std::string, Waiting<files::DocumentPlace>> origins_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::shell
