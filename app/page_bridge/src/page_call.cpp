/*
 * Turns a call of a page method into script text plus a JSON argument object, and hands it to a
 * bridge to run. The values never enter the script text: it reads them back from one variable, and
 * only names are written into it. The three send() overloads differ in what happens to a missing
 * page or a failed call.
 */
#include "quarnel/app/page_call.hpp"

#include "quarnel/app/page_bridge.hpp"

namespace quarnel::app::page_bridge {

namespace {
const PageValue kNull;
}

// Elements of an initializer list are const, so they are copied into a vector the other
// constructor can move from.
PageCall::PageCall(PageMethod method, std::initializer_list<Argument> arguments)
    : PageCall(method, std::vector<Argument>(arguments)) {}

PageCall::PageCall(PageMethod method, std::vector<Argument> arguments) : method_(method) {
  names_.reserve(arguments.size());
  for (auto& [n, value] : arguments) {
    names_.push_back(n);
    // An absent value is stored as null, not left out, so the name still exists when the script
    // unpacks it.
    arguments_[n] = value ? std::move(*value) : PageValue(nullptr);
  }
}

// Returns a reference, so a missing name is answered with the file-level null and not a temporary.
const PageValue& PageCall::argument(std::string_view n) const {
  const auto it = arguments_.find(n);
  return it == arguments_.end() ? kNull : *it;
}

std::string PageCall::call_text() const {
  std::string text = "return await quarnelView.";
  text += name(method_);
  text += '(';
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (i) text += ", ";
    text += names_[i];
  }
  text += ')';
  return text;
}

// With one argument "line", the text is "const {line} = JSON.parse(...); return await
// quarnelView.method(line)". Names go in unquoted, so they must be distinct, valid script
// identifiers.
std::string PageCall::script() const {
  if (names_.empty()) return call_text();
  std::string text = "const {";
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (i) text += ", ";
    text += names_[i];
  }
  text += "} = JSON.parse(";
  text += kArgumentsName;
  text += "); ";
  text += call_text();
  return text;
}

std::string PageCall::arguments_json() const {
  // Replacing invalid UTF-8 keeps the dump from throwing; every other value dumps as is.
  return arguments_.dump(-1, ' ', false, PageValue::error_handler_t::replace);
}

// The callback runs on success only: with no page or a failed result it is never called.
void send(const PageCall& call, PageBridge* page, std::function<void(PageReply)> then) {
  if (!page) return;
  page->run(call, [then = std::move(then)](PageResult result) {
    if (result && then) then(std::move(*result));
  });
}

void send(const PageCall& call, const std::weak_ptr<PageBridge>& page,
          std::function<void(PageReply)> then) {
  // The locked pointer lives until this statement ends, which keeps the page alive during run()
  // but not until a later reply.
  send(call, page.lock().get(), std::move(then));
}

// This form reports failures as well.
void send(const PageCall& call, PageBridge& page, std::function<void(PageResult)> completion) {
  page.run(call, [completion = std::move(completion)](PageResult result) {
    if (completion) completion(std::move(result));
  });
}

}  // namespace quarnel::app::page_bridge
