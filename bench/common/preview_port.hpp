/*
 * Stands in for the preview's controller so that benchmarks can drive code written against
 * PreviewControllerPort without a real one behind it. Its only state is three public fields, which
 * the benchmark can set or read directly; the remaining methods ignore their arguments or return
 * fixed neutral answers.
 */
#pragma once
// A preview web view's controller for benchmarks: it counts loads and applies and asks for
// nothing else.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/preview_coordinator.hpp"

namespace quarnel::app::bench {

class PreviewPort final : public webkit::PreviewControllerPort {
 public:
  // Set by page_did_load() and either set or cleared by set_page_loaded().
  bool loaded = false;
  // Never reset here, so a benchmark measuring one stretch compares the values before and after
  // it.
  int applied = 0;
  std::optional<std::string> path;
  bool page_loaded() const override { return loaded; }
  void set_page_loaded(bool l) override { loaded = l; }
  void page_did_load() override { loaded = true; }
  void did_apply() override { ++applied; }
  void set_unread(std::optional<webkit::PageUnreadSummary>) override {}
  std::int64_t unread_commits() const override { return 0; }
  std::optional<std::string> document_path() const override { return path; }
  page_bridge::PreviewRecovery content_arrived(const std::optional<std::string>&) override {
    return page_bridge::PreviewRecovery::none;
  }
  webkit::CrashAction content_process_ended(runtime::Duration) override {
    return webkit::CrashAction::stop;
  }
  void set_reload_page(std::function<void()>) override {}
  void attach(page_bridge::PageBridge&) override {}
  void become_front() override {}
  void receive(const page_bridge::PageMessage&) override {}
  std::int64_t remote_image_loads() const override { return 0; }
  std::int64_t remote_image_generation() const override { return 0; }
};

}  // namespace quarnel::app::bench
