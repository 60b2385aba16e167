#pragma once
// One call of a page function with its named arguments, and how it is run.
//
// The web view takes call arguments as numbers, strings and dictionaries only, while calls
// pass Booleans, arrays and null as well. So all arguments travel as one JSON text, bound
// to `a`, which the script takes apart into one constant per name before calling the page
// function with those constants in order:
//     const {query, options} = JSON.parse(a); return await quarnelView.find(query, options)

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/app/page_method.hpp"
#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge {

class PageCall {
 public:
  // The name the JSON text of the arguments is bound to; no call uses it as an argument name.
  static constexpr std::string_view kArgumentsName = "a";

  using Argument = std::pair<std::string, std::optional<PageValue>>;

  // Names in the order given; a missing value reaches the page as null, never left out.
  // Names are unique within one call and are plain script identifiers.
  PageCall(PageMethod method, std::initializer_list<Argument> arguments = {});
  PageCall(PageMethod method, std::vector<Argument> arguments);

  PageMethod method() const { return method_; }
  const std::vector<std::string>& names() const { return names_; }
  // An object from each name to its value.
  const PageValue& arguments() const { return arguments_; }
  // The value of one argument; null for a name the call does not have.
  const PageValue& argument(std::string_view name) const;

  // "return await quarnelView.<name>(<names joined by ", ">)".
  std::string call_text() const;
  // The body of the asynchronous function the web view runs: the destructuring of the
  // arguments (when there are any), then call_text().
  std::string script() const;
  // The arguments as one JSON text; text that is not valid UTF-8 arrives as U+FFFD.
  std::string arguments_json() const;

  friend bool operator==(const PageCall&, const PageCall&) = default;

 private:
  PageMethod method_;
  std::vector<std::string> names_;
  PageValue arguments_ = PageValue::object();
};

}  // namespace quarnel::app::page_bridge
