#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "quarnel/app/appearance.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/keyboard_navigation.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/stub_core.hpp"

using namespace quarnel::app;
namespace fs = std::filesystem;
namespace key = quarnel::app::defaults::key;

namespace {

// A store in a fresh folder; nothing is read from the user's own settings.
struct Defaults {
    fs::path dir;
    ManualExecutor main;
    std::unique_ptr<DefaultsStore> store;
    Defaults() {
        static std::atomic<int> n{0};
        dir = fs::temp_directory_path() / ("qnv-reading-" + std::to_string(getpid()) + "-" + std::to_string(n++));
        store = std::make_unique<DefaultsStore>(dir / "defaults.json", main);
    }
    ~Defaults() {
        store.reset();
        fs::remove_all(dir);
    }
    DefaultsStore& operator*() { return *store; }
    DefaultsStore* operator->() { return store.get(); }
};

TEST(reading_values_appearance, StoredStringsReadCaseExactly) {
    Defaults d;
    EXPECT_EQ(saved_appearance(*d), AppearanceSetting::automatic);
    d->set_string(key::appearance, "Dark");
    EXPECT_EQ(saved_appearance(*d), AppearanceSetting::automatic);
    d->set_string(key::appearance, "dark");
    EXPECT_EQ(saved_appearance(*d), AppearanceSetting::dark);
    EXPECT_EQ(color_scheme(AppearanceSetting::dark), ColorScheme::dark);
    EXPECT_FALSE(color_scheme(AppearanceSetting::automatic));

    EXPECT_EQ(saved_change_highlight(*d), ChangeHighlightSetting::fade);
    d->set_string(key::change_highlight_hold, "never");
    EXPECT_EQ(saved_change_highlight(*d), ChangeHighlightSetting::fade);
    d->set_string(key::change_highlight_hold, "scroll");
    EXPECT_EQ(saved_change_highlight(*d), ChangeHighlightSetting::scroll);
    EXPECT_EQ(title(ChangeHighlightSetting::slow), "Fade slowly (about 30 seconds)");
}

TEST(reading_values_text_size, BasePointsAndVariables) {
    struct Case {
        std::optional<std::string> stored;
        double system_points;
        double base;
        std::string css;
    };
    const Case cases[] = {
        {std::nullopt, 13, 16, "16px"}, {"banana", 13, 16, "16px"}, {"system", 13, 13, "13px"},
        {"system", 12.74, 12.5, "12.5px"}, {"system", 17.3, 17.5, "17.5px"}, {"system", 17.2, 17, "17px"},
        {"system", 12.75, 13, "13px"},  {"24", 13, 24, "24px"},
    };
    for (const auto& c : cases) {
        Defaults d;
        if (c.stored) d->set_string(key::text_size, *c.stored);
        const SystemText system{c.system_points, false};
        EXPECT_DOUBLE_EQ(reading_style::base_points(*d, system), c.base) << c.stored.value_or("-");
        EXPECT_EQ(reading_style::text_variables(*d, system).at("--qnv-font-size"), c.css);
    }
    Defaults d;
    EXPECT_EQ(reading_style::text_variables(*d, {16, true}).at("--qnv-font-weight-body"), "600");
    EXPECT_EQ(reading_style::text_variables(*d, {16, false}).at("--qnv-font-weight-body"), "400");
}

TEST(reading_values_text_size, LargeTextStartsAtThirtyTwoPoints) {
    EXPECT_TRUE(DisplayFlags::large_text_for(32, 1.0));
    EXPECT_FALSE(DisplayFlags::large_text_for(28, 1.1));
    EXPECT_TRUE(DisplayFlags::large_text_for(28, 1.2));
    EXPECT_TRUE(DisplayFlags::large_text_for(16, 2.0));
    EXPECT_FALSE(DisplayFlags::large_text_for(15.9, 2.0));
}

TEST(reading_values_keyboard, SettingKeymapAndTimeout) {
    Defaults d;
    FakeCore core;
    core.on_keymap_json = [](const std::string& style) { return style == "vim" ? std::string("{\"k\":1}") : std::string(); };
    core.on_keymap_description = [](const std::string& style) { return "about " + style; };

    EXPECT_EQ(saved_keyboard_navigation(*d), KeyboardNavigationSetting::off);
    EXPECT_FALSE(keymap_json(KeyboardNavigationSetting::off, core));
    EXPECT_EQ(core.count("keymapJson"), 0u);
    EXPECT_EQ(keymap_json(KeyboardNavigationSetting::vim, core), "{\"k\":1}");
    // An empty keymap is no keymap.
    EXPECT_FALSE(keymap_json(KeyboardNavigationSetting::emacs, core));
    EXPECT_EQ(summary(KeyboardNavigationSetting::emacs, core), "about emacs");
    EXPECT_TRUE(summary(KeyboardNavigationSetting::off, core).starts_with("Arrows, Page Up"));
    EXPECT_TRUE(key_help(KeyboardNavigationSetting::off, core).empty());

    d->set_string(key::keyboard_navigation, "Vim");
    EXPECT_EQ(saved_keyboard_navigation(*d), KeyboardNavigationSetting::off);

    struct Case {
        std::optional<std::string> stored;
        std::int64_t ms;
    };
    for (const Case& c : {Case{std::nullopt, 1000}, Case{"banana", 1000}, Case{"never", 0}, Case{"4", 4000},
                         Case{"2", 2000}, Case{"1", 1000}}) {
        Defaults e;
        if (c.stored) e->set_string(key::key_sequence_timeout, *c.stored);
        EXPECT_EQ(saved_key_timeout_ms(*e), c.ms) << c.stored.value_or("-");
    }
}

}  // namespace
