/*
 * Drives a quick open list: a query goes out through a callback, the hits come back with the first
 * one selected, and one hit is opened. The model works only through the callbacks it is given;
 * through and opening_in build them for a folder window, which they hold weakly so that the list
 * does not keep the window alive. Answers may arrive late, so each question carries a shared flag
 * that the next question or the destructor clears.
 */
#include "quarnel/app/quick_open.hpp"

#include <algorithm>

#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app::model {

QuickOpenModel::QuickOpenModel(Ask ask, OpenInPlace open, OpenInNewTab open_in_new_tab,
                               std::function<void()> dismiss)
    : ask_(std::move(ask)),
      open_(std::move(open)),
      open_in_new_tab_(std::move(open_in_new_tab)),
      dismiss_(std::move(dismiss)) {
  this->ask();
}

QuickOpenModel::~QuickOpenModel() {
  if (live_) *live_ = false;
}

void QuickOpenModel::set_query(std::string query) {
  if (query == query_.peek()) return;
  query_.set(std::move(query));
  ask();
}

// Clearing the old flag before making a new one retires the question still under way, so a slow
// answer to "re" cannot replace the hits for "read".
void QuickOpenModel::ask() {
  if (live_) *live_ = false;
  live_ = std::make_shared<bool>(true);
  if (!ask_) return;
  ask_(query_.peek(), [this, token = live_](std::vector<core_api::QuickOpenHit> hits) {
    // Has to come before any member is touched, because a cleared flag can also mean that the
    // model is gone. The flag is a plain bool, so answers must arrive on the thread that uses the
    // model.
    if (!*token) return;
    const bool any = !hits.empty();
    hits_.set(std::move(hits));
    selection_.set(any ? std::optional<std::size_t>(0) : std::nullopt);
    // Set last, so that whoever watches answered_ finds the hits and the selection for that query
    // already in place.
    answered_.set(query_.peek());
  });
}

void QuickOpenModel::move(int step) {
  const auto& list = hits_.peek();
  if (list.empty()) return;
  // No selection counts as row -1, so one step down lands on row 0. Steps past either end stop
  // there: with three hits, row 2 plus 1 stays 2.
  const long current = selection_.peek() ? static_cast<long>(*selection_.peek()) : -1;
  const long target = std::clamp(current + step, 0L, static_cast<long>(list.size()) - 1);
  selection_.set(static_cast<std::size_t>(target));
}

// Opens at most one hit in the model's life, so a second key press or click has no effect. A row
// beyond the list returns before opened_ is set and does not use up that one opening.
void QuickOpenModel::go(std::optional<std::size_t> row, bool new_tab) {
  if (!row || opened_) return;
  const auto& list = hits_.peek();
  if (*row >= list.size()) return;
  opened_ = true;
  // Copied before dismissing: the host may drop the sheet, and this model with it.
  const core_api::QuickOpenHit hit = list[*row];
  auto open = open_;
  auto open_in_new_tab = open_in_new_tab_;
  if (dismiss_) dismiss_();
  const files::Url url = files::Url::file(hit.path);
  // A request for a new tab falls back to opening in place when no callback for tabs was given.
  // Only opening in place passes the anchor on.
  if (new_tab && open_in_new_tab)
    open_in_new_tab(url);
  else if (open)
    open(url, hit.anchor);
}

void QuickOpenModel::close() {
  if (dismiss_) dismiss_();
}

QuickOpenModel::Ask QuickOpenModel::through(const std::shared_ptr<FolderWindowModel>& window) {
  return
      [weak = std::weak_ptr<FolderWindowModel>(window)](
          const std::string& query, std::function<void(std::vector<core_api::QuickOpenHit>)> done) {
        auto w = weak.lock();
        // A window that is gone still gets the question answered, with no hits, so the asker is
        // not left waiting.
        if (!w || !w->shared()) return done({});
        std::optional<files::Url> current;
        if (const auto& doc = w->session().peek()) current = doc->file_url();
        w->shared()->quick_open(query, current, w->recent().peek(), std::move(done));
      };
}

QuickOpenModel::OpenInPlace QuickOpenModel::opening_in(
    const std::shared_ptr<FolderWindowModel>& window) {
  return [weak = std::weak_ptr<FolderWindowModel>(window)](
             const files::Url& url, const std::optional<std::string>& anchor) {
    if (auto w = weak.lock()) w->open(url, anchor, std::nullopt, History::record);
  };
}

}  // namespace quarnel::app::model
