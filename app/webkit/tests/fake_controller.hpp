/*
 * Implements the controller port with public fields and no logic beyond a queue of crash answers.
 * Incoming calls raise counters, append to lists or overwrite the last value, while the getters
 * return what a test has stored. A test therefore sets the fields, drives the code and then reads
 * them, all on one thread, since nothing here locks.
 */
#pragma once
// A preview controller for the coordinator's tests: it records what it is asked and
// answers as scripted.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/preview_coordinator.hpp"

namespace quarnel::app::webkit::testing {

class FakeController final : public PreviewControllerPort {
 public:
  bool loaded = false;
  int did_load = 0;
  int applied = 0;
  std::vector<std::optional<PageUnreadSummary>> unread;
  std::int64_t commits = 0;
  std::optional<std::string> path;
  page_bridge::PreviewRecovery recovery = page_bridge::PreviewRecovery::none;
  std::vector<CrashAction> crash_script;  // answers in order; stop once empty
  std::vector<runtime::Duration> crash_times;
  std::function<void()> reload;
  // Borrowed, not owned: it is good only as long as the bridge that attached itself.
  page_bridge::PageBridge* page = nullptr;
  int fronts = 0;
  std::vector<page_bridge::PageMessage> messages;
  std::int64_t remote_loads = 0, remote_generation = 0;

  bool page_loaded() const override { return loaded; }
  void set_page_loaded(bool l) override { loaded = l; }
  // Sets the flag and counts, while set_page_loaded changes the flag alone. Tests can thus wait on
  // `did_load` for a finished load.
  void page_did_load() override {
    loaded = true;
    ++did_load;
  }
  void did_apply() override { ++applied; }
  void set_unread(std::optional<PageUnreadSummary> s) override { unread.push_back(s); }
  std::int64_t unread_commits() const override { return commits; }
  std::optional<std::string> document_path() const override { return path; }
  page_bridge::PreviewRecovery content_arrived(const std::optional<std::string>&) override {
    return recovery;
  }
  CrashAction content_process_ended(runtime::Duration now) override {
    // Recorded before the script is consulted, so ends answered by the fallback count too: one
    // scripted answer and two ends give that answer, then stop, and two times.
    crash_times.push_back(now);
    if (crash_script.empty()) return CrashAction::stop;
    const CrashAction a = crash_script.front();
    crash_script.erase(crash_script.begin());
    return a;
  }
  void set_reload_page(std::function<void()> r) override { reload = std::move(r); }
  void attach(page_bridge::PageBridge& p) override { page = &p; }
  void become_front() override { ++fronts; }
  void receive(const page_bridge::PageMessage& m) override { messages.push_back(m); }
  std::int64_t remote_image_loads() const override { return remote_loads; }
  std::int64_t remote_image_generation() const override { return remote_generation; }
};

}  // namespace quarnel::app::webkit::testing
