/*
 * Checks how requests made through the shared platform services behave with no platform installed
 * and with one that leaves some services at their defaults. A test installs an implementation, or
 * null, and calls through platform::services(); the effects show up in the log of Recording or the
 * messages of a Preview. The installed platform is shared state, so the second test puts null back
 * when it is done.
 */
#include <gtest/gtest.h>

#include "quarnel/app/document_place.hpp"
#include "quarnel/app/platform_services.hpp"

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;

namespace {

struct Preview final : PreviewHandle {
  std::vector<std::string> messages;
  void key_message(const std::string& text) override { messages.push_back(text); }
};

// Implements the clipboard but not sharing, mockups or quick previews.
class Recording final : public PlatformServices {
 public:
  std::vector<std::string> log;
  void register_document(const files::Url&, PreviewHandle&) override {}
  void unregister_document(PreviewHandle&) override {}
  void show(const files::DocumentPlace&, const files::DocumentPlace*) override {}
  void bring_to_front(PreviewHandle&) override {}
  void fail() override {}
  std::set<std::string> installed_font_family_names() override { return {}; }
  bool can_load_font_family(const std::string&) override { return false; }
  std::vector<InstalledFontFamily> installed_font_families() override { return {}; }
  void set_string(const std::string& t) override { log.push_back("string " + t); }
  void set_html(const std::string&, const std::string&) override {}
  void set_image(const std::string&, PointSize) override {}
  void open(const files::Url&) override {}
  void open_file(const files::Url&) override {}
  // Logs one entry per address, so the log shows exactly which files a default chose to reveal.
  void reveal(const std::vector<files::Url>& files) override {
    for (const auto& f : files) log.push_back("reveal " + f.path());
  }
  void open_in_editor(const files::Url&, std::int64_t) override {}
};

TEST(page_bridge_platform, NoPlatformDoesNothingAndAnswersKeyCommands) {
  platform::install(nullptr);
  PlatformServices& s = platform::services();
  Preview preview;
  const auto file = files::Url::file("/tmp/a.md");
  s.set_string("copied");
  s.set_html("<b>x</b>", "x");
  s.open(files::Url::other("https://example.org"));
  s.reveal({file});
  s.register_document(file, preview);
  s.show(files::DocumentPlace{file, "top", false}, nullptr);
  s.open_in_editor(file, 3);
  EXPECT_TRUE(preview.messages.empty());
  EXPECT_TRUE(s.installed_font_family_names().empty());

  // With no platform the command is still answered, through the preview passed in.
  s.key_command("next-window", 2, std::nullopt, preview);
  EXPECT_EQ(preview.messages, std::vector<std::string>{"Not available"});
}

TEST(page_bridge_platform, DefaultsShareByCopyingAndRevealForPreviews) {
  Recording r;
  platform::install(&r);
  // Recording overrides none of the next three calls: sharing falls back to set_string, the other
  // two to reveal. For a mockup the file is revealed, not its folder.
  platform::services().share_text("hello");
  platform::services().show_mockup(files::Url::directory("/site"),
                                   files::Url::file("/site/index.html"));
  platform::services().preview_file(files::Url::file("/site/a.png"));
  EXPECT_EQ(r.log, (std::vector<std::string>{"string hello", "reveal /site/index.html",
                                             "reveal /site/a.png"}));
  Preview preview;
  platform::services().key_command("close", 1, "x", preview);
  EXPECT_EQ(preview.messages, std::vector<std::string>{"Not available"});
  // r lives on this test's stack, so it must be uninstalled before it goes away, or later calls
  // would reach a dead object.
  platform::install(nullptr);
}

}  // namespace
