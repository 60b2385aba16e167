/*
 * Carries find-in-page state between the app and the page: options go out as a JSON object, and
 * the page's report comes back as a FindStatus. PageFind publishes that status and resets its
 * state when hidden.
 */
#include "quarnel/app/find_model.hpp"

#include "json_read.hpp"

namespace quarnel::app::page_bridge {

namespace jr = json_read;

PageValue FindOptions::to_page() const {
  return PageValue{{"caseSensitive", case_sensitive}, {"wholeWord", whole_word}, {"regex", regex}};
}

FindStatus FindStatus::from(const PageValue* value) {
  FindStatus s;
  if (!value || !value->is_object()) return s;
  s.count = jr::integer(jr::member(value, "count")).value_or(0);
  s.current = jr::integer(jr::member(value, "current")).value_or(0);
  s.error = jr::string(jr::member(value, "error"));
  // The page reports it as a Boolean; a number counts by its truth.
  const PageValue* capped = jr::member(value, "capped");
  if (auto b = jr::boolean(capped))
    s.capped = *b;
  else if (auto n = jr::number(capped))
    s.capped = *n != 0;
  return s;
}

std::string FindStatus::label() const {
  // An error wins over the counts. Otherwise current 3, count 1000 and capped give "3 of 1000+".
  if (error) return "Invalid pattern";
  if (count == 0) return "No matches";
  std::string text = std::to_string(current) + " of " + std::to_string(count);
  if (capped) text += "+";
  return text;
}

void PageFind::set_status(FindStatus status) {
  // An equal status stops here, so on_status_change runs only for a real change.
  if (status_.peek() == status) return;
  status_.set(std::move(status));
  if (on_status_change) on_status_change();
}

void PageFind::hide() {
  is_visible.set(false);
  on_apply = false;
  backward_on_submit = false;
  jump_origin.reset();
  pending.reset();
  // Runs after the fields above are cleared, so on_status_change already sees them reset.
  set_status(FindStatus{});
  announced.reset();
}

void PageFind::show() {
  focus_on_appear = true;
  is_visible.set(true);
  // Counting up gives a new value on every show, even when is_visible was already true.
  focus_request.set(focus_request.peek() + 1);
}

}  // namespace quarnel::app::page_bridge
