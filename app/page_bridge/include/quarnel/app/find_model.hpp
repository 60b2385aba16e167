#pragma once
// Finding text in one preview page: the find bar's state, what the page last reported,
// and the bookkeeping of the controller's find code.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "quarnel/app/observable.hpp"
#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/page_value.hpp"
#include "quarnel/app/registration.hpp"

namespace quarnel::app::page_bridge {

struct FindOptions {
  bool case_sensitive = false;
  bool whole_word = false;
  bool regex = false;
  friend bool operator==(const FindOptions&, const FindOptions&) = default;
  // The "options" object of the page's find: members caseSensitive, wholeWord, regex.
  PageValue to_page() const;
};

struct FindStatus {
  std::int64_t count = 0;
  std::int64_t current = 0;
  std::optional<std::string> error;  // the pattern is invalid
  bool capped = false;               // the page stopped counting at its limit
  friend bool operator==(const FindStatus&, const FindStatus&) = default;

  // From the page's reply or message: "count" and "current" as integers (0 when absent),
  // "error" when a string, "capped" as a number's truth (false when absent). Anything
  // that is not an object reads as an empty one.
  static FindStatus from(const PageValue* value);
  // "Invalid pattern", "No matches", or "3 of 12" ("3 of 1000+" when capped).
  std::string label() const;
};

class PageFind {
 public:
  runtime::Observable<bool> is_visible{false};
  runtime::Observable<std::string> query;
  runtime::Observable<FindOptions> options;
  runtime::Observable<std::int64_t> focus_request{0};
  runtime::Observable<std::int64_t> blur_request{0};

  const FindStatus& status() const { return status_.get(); }
  // Stores the status; a different one notifies observers and then calls on_status_change.
  void set_status(FindStatus status);
  runtime::Subscription subscribe_status(std::function<void()> f) const {
    return status_.subscribe(std::move(f));
  }

  std::function<void()> on_status_change;
  std::optional<std::pair<std::string, FindStatus>> announced;
  runtime::Registration announcement;  // the delayed announcement; releasing it cancels
  runtime::Registration pending;       // the debounced find run; releasing it cancels
  bool on_apply = false;
  bool backward_on_submit = false;
  std::optional<PagePosition> jump_origin;
  bool focus_on_appear = true;

  // The bar goes away: its flags, the pending run, the status and the announcement memory are
  // reset.
  void hide();
  // The bar comes up and asks for its field to be focused.
  void show();

 private:
  runtime::Observable<FindStatus> status_;
};

}  // namespace quarnel::app::page_bridge
