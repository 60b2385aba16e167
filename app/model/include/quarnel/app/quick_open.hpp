#pragma once
// The quick-open sheet's state: the typed text, the core's ranked answer for it, one
// selected row, and opening at most one hit. Every edit asks at once; an answer for an
// older text is dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_workspace.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

class FolderWindowModel;

class QuickOpenModel {
 public:
  using Ask = std::function<void(const std::string& query,
                                 std::function<void(std::vector<core_api::QuickOpenHit>)> done)>;
  using OpenInPlace =
      std::function<void(const files::Url& url, const std::optional<std::string>& anchor)>;
  using OpenInNewTab = std::function<void(const files::Url& url)>;

  // Asks for the empty text at once, as the sheet comes up. Without a new-tab opener every
  // open happens in place.
  QuickOpenModel(Ask ask, OpenInPlace open, OpenInNewTab open_in_new_tab,
                 std::function<void()> dismiss);
  ~QuickOpenModel();
  QuickOpenModel(const QuickOpenModel&) = delete;
  QuickOpenModel& operator=(const QuickOpenModel&) = delete;

  // The window's shared workspace, its shown document and its recent pages.
  static Ask through(const std::shared_ptr<FolderWindowModel>& window);
  // Opens in place through the window, recording the step in its history.
  static OpenInPlace opening_in(const std::shared_ptr<FolderWindowModel>& window);

  const runtime::Observable<std::string>& query() const { return query_; }
  const runtime::Observable<std::vector<core_api::QuickOpenHit>>& hits() const { return hits_; }
  const runtime::Observable<std::optional<std::size_t>>& selection() const { return selection_; }
  // The text whose answer `hits` holds; none before the first answer.
  const runtime::Observable<std::optional<std::string>>& answered() const { return answered_; }
  bool opened() const { return opened_; }

  void set_query(std::string query);
  void move(int step);
  void select(std::optional<std::size_t> row) { selection_.set(row); }
  // Return (new_tab false) and Control-Return on the selection, or a click on a row.
  void go(std::optional<std::size_t> row, bool new_tab);
  void go_selected(bool new_tab) { go(selection_.peek(), new_tab); }
  void close();

  // What a row shows: the heading, else the title; and the title under a heading.
  static const std::string& primary(const core_api::QuickOpenHit& hit) {
    return hit.heading ? *hit.heading : hit.title;
  }
  static std::optional<std::string> secondary(const core_api::QuickOpenHit& hit) {
    return hit.heading ? std::optional<std::string>(hit.title) : std::nullopt;
  }

 private:
  void ask();

  Ask ask_;
  OpenInPlace open_;
  OpenInNewTab open_in_new_tab_;
  std::function<void()> dismiss_;
  runtime::Observable<std::string> query_;
  runtime::Observable<std::vector<core_api::QuickOpenHit>> hits_;
  runtime::Observable<std::optional<std::size_t>> selection_;
  runtime::Observable<std::optional<std::string>> answered_;
  bool opened_ = false;
  std::shared_ptr<bool> live_;  // the current question's token
};

}  // namespace quarnel::app::model
