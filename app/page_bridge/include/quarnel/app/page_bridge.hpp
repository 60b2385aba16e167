#pragma once
// The seam between the app and a preview web view: it runs page calls and reports their
// replies. The web view side implements it; tests use FakePage.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/page_call.hpp"
#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge {

// Why a call did not give a reply: the page function threw, does not exist, or the page
// was not loaded. The message is the web view's and is for the log, not for the reader.
struct PageCallError {
  std::string message;
  friend bool operator==(const PageCallError&, const PageCallError&) = default;
};

// The awaited result of the page function; none for undefined.
using PageReply = std::optional<PageValue>;
using PageResult = std::expected<PageReply, PageCallError>;

class PageBridge {
 public:
  virtual ~PageBridge() = default;
  // Runs the call in the page's own script world, main frame. `done` is called once, on
  // the main executor, later or at once. No call is retried.
  virtual void run(const PageCall& call, std::function<void(PageResult)> done) = 0;
};

// Runs the call when there is a page; a reply goes to `then`, a failure is dropped. Without
// a page nothing runs and `then` is never called.
void send(const PageCall& call, PageBridge* page, std::function<void(PageReply)> then = {});
void send(const PageCall& call, const std::weak_ptr<PageBridge>& page,
          std::function<void(PageReply)> then = {});

// Runs the call and hands over its result, reply or error, unchanged.
void send(const PageCall& call, PageBridge& page, std::function<void(PageResult)> completion);

}  // namespace quarnel::app::page_bridge
