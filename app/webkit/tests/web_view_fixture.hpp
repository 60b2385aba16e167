#pragma once
// What the web view tests share: GTK set up once, one web context for the binary, the main
// loop driven until a condition holds or a time-out passes, a stand-in page, and a fake
// controller that records what the coordinator asks of it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/page_value.hpp"
#include "quarnel/app/preview_web_view.hpp"
#include "fake_controller.hpp"

namespace quarnel::app::webkit::testing {

struct Harness {
  runtime::MainLoopExecutor main;
  runtime::BackgroundPool pool{4};
  PreviewWebContext context;

  static Harness& get();
};

// Iterates the main loop until `done` holds, at most `seconds`.
bool run_until(const std::function<bool()>& done, double seconds = 60);

// Runs `body` as an async function in the page's world and waits for its JSON result.
std::optional<page_bridge::PageValue> eval(WebKitWebView* view, const std::string& body,
                                           double seconds = 60);

// The stand-in page's folder and the built real page.
std::string stand_in_root();
std::string real_page_root();

// The calls the stand-in page recorded: [{name, args}].
page_bridge::PageValue stand_in_calls(WebKitWebView* view);
std::vector<std::string> stand_in_call_names(WebKitWebView* view);

// A web view environment serving `root`.
PreviewEnvironment environment(const std::string& root);

}  // namespace quarnel::app::webkit::testing
