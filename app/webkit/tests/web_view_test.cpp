#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include "web_view_fixture.hpp"

namespace quarnel::app::testing {
namespace {

bool loaded(FakeController& c) { return c.did_load > 0; }

TEST(webview_load, ContentShownBeforeLoadIsAppliedOnceAfterTheSettings) {
    auto env = environment(stand_in_root());
    FakeController controller;
    PreviewWebView view(env, controller);
    view.update(std::string("<p>first</p>"), {}, std::nullopt, std::nullopt);
    view.update(std::string("<p id='second'>second</p>"), {}, std::nullopt, std::nullopt);
    ASSERT_TRUE(run_until([&] { return controller.applied > 0; }));
    EXPECT_EQ(stand_in_call_names(view.web_view()), (std::vector<std::string>{"setActive", "apply"}));
    const PageValue calls = stand_in_calls(view.web_view());
    EXPECT_EQ(calls[1]["args"][0], "<p id='second'>second</p>");
    EXPECT_EQ(calls[0]["args"][0], true);
    auto text = eval(view.web_view(), "return document.getElementById('second').textContent;");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "second");
    EXPECT_TRUE(loaded(controller));
}

}  // namespace
}  // namespace quarnel::app::testing

namespace quarnel::app::testing {
namespace {

TEST(webview_real_page, LoadsThroughTheSchemeAndAppliesRenderedHtml) {
    auto env = environment(real_page_root());
    FakeController controller;
    PreviewWebView view(env, controller);
    view.update(std::string("<h1 id=\"intro\">Introduction</h1><p>Some text.</p>"), {}, std::nullopt, std::nullopt);
    ASSERT_TRUE(run_until([&] { return controller.did_load > 0; }, 30));
    run_until([&] { return controller.applied > 0; }, 5);
    auto dbg = eval(view.web_view(), "return {q: typeof window.quarnelView, html: document.documentElement.outerHTML.slice(0, 600)};");
    if (dbg) std::cerr << "DEBUG " << dbg->dump() << "\n";
    ASSERT_GT(controller.applied, 0);
    auto heading = eval(view.web_view(), "const h = document.getElementById('intro'); return h ? h.textContent : null;");
    ASSERT_TRUE(heading);
    EXPECT_EQ(*heading, "Introduction");
    auto api = eval(view.web_view(), "return typeof window.quarnelView === 'object' && typeof quarnelView.apply;");
    ASSERT_TRUE(api);
    EXPECT_EQ(*api, "function");
}

}  // namespace
}  // namespace quarnel::app::testing
