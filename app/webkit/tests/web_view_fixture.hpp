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

namespace quarnel::app::testing {

struct Harness {
    MainLoopExecutor main;
    BackgroundPool pool{4};
    PreviewWebContext context;

    static Harness& get();
};

// Iterates the main loop until `done` holds, at most `seconds`.
bool run_until(const std::function<bool()>& done, double seconds = 20);

// Runs `body` as an async function in the page's world and waits for its JSON result.
std::optional<PageValue> eval(WebKitWebView* view, const std::string& body, double seconds = 20);

// The stand-in page's folder and the built real page.
std::string stand_in_root();
std::string real_page_root();

class FakeController final : public PreviewControllerPort {
public:
    bool loaded = false;
    int did_load = 0;
    int applied = 0;
    std::vector<std::optional<UnreadSummary>> unread;
    std::int64_t commits = 0;
    std::optional<std::string> path;
    PreviewRecovery recovery = PreviewRecovery::none;
    std::vector<CrashAction> crash_script;  // answers in order; stop once empty
    std::vector<Duration> crash_times;
    std::function<void()> reload;
    PageBridge* page = nullptr;
    int fronts = 0;
    std::vector<PageMessage> messages;
    std::int64_t remote_loads = 0, remote_generation = 0;

    bool page_loaded() const override { return loaded; }
    void set_page_loaded(bool l) override { loaded = l; }
    void page_did_load() override {
        loaded = true;
        ++did_load;
    }
    void did_apply() override { ++applied; }
    void set_unread(std::optional<UnreadSummary> s) override { unread.push_back(s); }
    std::int64_t unread_commits() const override { return commits; }
    std::optional<std::string> document_path() const override { return path; }
    PreviewRecovery content_arrived(const std::optional<std::string>&) override { return recovery; }
    CrashAction content_process_ended(Duration now) override {
        crash_times.push_back(now);
        if (crash_script.empty()) return CrashAction::stop;
        const CrashAction a = crash_script.front();
        crash_script.erase(crash_script.begin());
        return a;
    }
    void set_reload_page(std::function<void()> r) override { reload = std::move(r); }
    void attach(PageBridge& p) override { page = &p; }
    void become_front() override { ++fronts; }
    void receive(const PageMessage& m) override { messages.push_back(m); }
    std::int64_t remote_image_loads() const override { return remote_loads; }
    std::int64_t remote_image_generation() const override { return remote_generation; }
};

// The calls the stand-in page recorded: [{name, args}].
PageValue stand_in_calls(WebKitWebView* view);
std::vector<std::string> stand_in_call_names(WebKitWebView* view);

// A web view environment serving `root`.
PreviewEnvironment environment(const std::string& root);

}  // namespace quarnel::app::testing
