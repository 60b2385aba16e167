/*
 * Sets a PreviewController and a PreviewBehaviour on fakes, so a test can call the behaviour and
 * then read what it did from plain lists. Calls to the page are kept by FakePage, desktop requests
 * and navigation become strings in the logs of RecordingPlatform and FakeNavigator, and
 * announcements and log messages land in spoken and logged. The platform and the log sink are
 * installed for the whole process, so Rig puts them in place when it is built and takes them out
 * when it ends; two Rigs alive at once would compete for them.
 */
#pragma once
// A preview controller with its behaviours on a recording fake page, a recording desktop
// and virtual time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::model::testing_rig {

namespace fs = std::filesystem;
namespace key = settings::defaults::key;
using M = page_bridge::PageMethod;
using Names = std::vector<std::string>;

// Knows no theme: the lookups come back empty and contains agrees with them.
class FakeThemes final : public ThemeCatalog {
 public:
  std::optional<core_api::ThemeSummary> summary(const std::string&) const override {
    return std::nullopt;
  }
  bool contains(const std::string&) const override { return false; }
  std::optional<std::string> css(const std::string&) const override { return std::nullopt; }
};

class FakeDesktop final : public PreviewDesktop {
 public:
  // appearance() hands out a reference to this member, so it is good only while the desktop lives.
  settings::NoSystemAccent accent;
  const settings::SystemAppearance& appearance() const override { return accent; }
};

// Records what the preview asks of the desktop, one line per request.
class RecordingPlatform final : public page_bridge::PlatformServices {
 public:
  std::vector<std::string> log;
  bool handles_keys = true;
  void register_document(const files::Url&, page_bridge::PreviewHandle&) override {}
  void unregister_document(page_bridge::PreviewHandle&) override {}
  // The '#' is written even without an anchor, so a missing and an empty anchor look alike. With
  // no way back the line ends there: "show:/a.md#".
  void show(const files::DocumentPlace& place, const files::DocumentPlace* from) override {
    log.push_back("show:" + place.url.path() + "#" + place.anchor.value_or("") +
                  (from ? " from " + from->url.path() + "#" + from->anchor.value_or("") : ""));
  }
  void bring_to_front(page_bridge::PreviewHandle&) override {}
  void fail() override { log.push_back("fail"); }
  std::set<std::string> installed_font_family_names() override { return {}; }
  bool can_load_font_family(const std::string&) override { return false; }
  std::vector<page_bridge::InstalledFontFamily> installed_font_families() override { return {}; }
  void key_command(const std::string& command, std::int64_t count,
                   const std::optional<std::string>& arg,
                   page_bridge::PreviewHandle& from) override {
    // With handles_keys off, the command goes to the base class's own handling and no "key:" line
    // is written.
    if (!handles_keys) return page_bridge::KeyCommands::key_command(command, count, arg, from);
    log.push_back("key:" + command + ":" + std::to_string(count) + ":" + arg.value_or("-"));
  }
  void set_string(const std::string& t) override { log.push_back("string:" + t); }
  // This call, set_image and open leave no line, so an empty log does not prove that they were not
  // called.
  void set_html(const std::string&, const std::string&) override {}
  void set_image(const std::string&, page_bridge::PointSize) override {}
  void open(const files::Url&) override {}
  void open_file(const files::Url& f) override { log.push_back("open:" + f.path()); }
  void show_mockup(const files::Url& folder, const files::Url& page) override {
    log.push_back("mockup:" + folder.path() + ":" + page.path());
  }
  // Only the first file is recorded; an empty list gives a bare "reveal:".
  void reveal(const std::vector<files::Url>& f) override {
    log.push_back("reveal:" + (f.empty() ? "" : f[0].path()));
  }
  void open_in_editor(const files::Url& f, std::int64_t line) override {
    log.push_back("editor:" + f.path() + ":" + std::to_string(line));
  }
};

class FakeNavigator final : public PageNavigator {
 public:
  bool back = false, forward = false;
  std::vector<std::string> log;
  bool can_go_back() const override { return back; }
  bool can_go_forward() const override { return forward; }
  void go_back() override { log.push_back("back"); }
  void go_forward() override { log.push_back("forward"); }
  std::optional<files::Url> folder;  // the window's folder
  // The added slash keeps neighbours out: "/granted/window" holds "/granted/window/a.md" but
  // neither "/granted/window2/a.md" nor itself. With no folder set it holds nothing.
  std::optional<files::Url> folder_holding(const files::Url& file) const override {
    if (folder && file.path().starts_with(folder->path() + "/")) return folder;
    return std::nullopt;
  }
  void open(const files::Url& document, const std::optional<std::string>& anchor) override {
    log.push_back("open:" + document.path() + "#" + anchor.value_or(""));
  }
};

// Order matters here: what c and b are built from is declared before them, so it is constructed
// earlier and destroyed later.
struct Rig {
  fs::path dir;
  runtime::ManualExecutor main;
  std::unique_ptr<settings::DefaultsStore> defaults;
  core_api::FakeCore core;
  FakeThemes themes;
  FakeDesktop desktop;
  RecordingPlatform platform;
  std::shared_ptr<page_bridge::FakePage> view = std::make_shared<page_bridge::FakePage>();
  std::unique_ptr<PreviewController> c;
  std::unique_ptr<PreviewBehaviour> b;
  std::vector<std::string> spoken;
  std::vector<std::string> logged;

  Rig() {
    // The process id separates test programs running side by side and the counter separates
    // fixtures within one, so each Rig has its own defaults.json.
    static std::atomic<int> n{0};
    dir = fs::temp_directory_path() /
          ("qnv-behaviour-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    defaults = std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
    // Installed before the controller and behaviour exist, so a request made while they are being
    // built already reaches the recorder.
    page_bridge::platform::install(&platform);
    runtime::log::set_sink(
        [this](const runtime::log::Record& r) { logged.push_back(std::string(r.message)); });
    c = std::make_unique<PreviewController>(
        PreviewController::Services{main, *defaults, core, themes, desktop});
    b = std::make_unique<PreviewBehaviour>(PreviewBehaviour::Services{*c, main, *defaults, core});
    b->announce = [this](const std::string& s) { spoken.push_back(s); };
    c->attach(view);
    c->page_did_load();
    c->has_content = true;
    // Drops whatever attaching and loading sent, so a test counts only calls made after this
    // point.
    view->clear_calls();
  }
  // The behaviour goes before the controller it was built on. The sink captures this and the
  // platform is a member, so both are withdrawn before the members end, and the defaults store
  // ends before its folder is deleted.
  ~Rig() {
    b.reset();
    c.reset();
    runtime::log::set_sink(nullptr);
    page_bridge::platform::install(nullptr);
    defaults.reset();
    fs::remove_all(dir);
  }
  // Calls caused by the change of setting are dropped, so the keys pressed afterwards are counted
  // from zero.
  void keys(std::string_view mode) {
    defaults->set_string(key::keyboard_navigation, mode);
    view->clear_calls();
  }
  void reply(M method, page_bridge::PageValue value) {
    view->replies[method] = page_bridge::PageResult(page_bridge::PageReply(std::move(value)));
  }
  Names methods() const { return view->methods(); }
  std::vector<page_bridge::PageCall> calls(M m) const { return view->calls_of(m); }
};

}  // namespace quarnel::app::model::testing_rig
