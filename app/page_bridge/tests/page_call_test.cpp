#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel/app/fake_page.hpp"
#include "quarnel/app/page_call.hpp"
#include "quarnel/app/page_sent.hpp"

using namespace quarnel::app;
namespace fs = std::filesystem;

namespace {

TEST(page_bridge_methods, NamesRoundTripInDeclaredOrder) {
    const auto& all = all_page_methods();
    ASSERT_EQ(all.size(), 56u);
    EXPECT_EQ(name(all.front()), "apply");
    EXPECT_EQ(name(all[13]), "find");
    EXPECT_EQ(name(all[42]), "annotateSelectedBlock");
    EXPECT_EQ(name(all.back()), "setStrings");
    for (PageMethod m : all) EXPECT_EQ(page_method_named(name(m)), m) << name(m);
    for (const char* bad : {"", "Apply", "apply ", "quarnelView", "toString", "set_strings"})
        EXPECT_FALSE(page_method_named(bad)) << bad;
}

TEST(page_bridge_calls, ScriptsNameArgumentsInCallOrder) {
    struct Case {
        PageCall call;
        std::string call_text;
        std::string script;
    };
    const Case cases[] = {
        {PageCall(PageMethod::find_clear), "return await quarnelView.findClear()",
         "return await quarnelView.findClear()"},
        {PageCall(PageMethod::find, {{"query", "x"}, {"options", FindOptions{}.to_page()}}),
         "return await quarnelView.find(query, options)",
         "const {query, options} = JSON.parse(a); return await quarnelView.find(query, options)"},
        {PageCall(PageMethod::set_accent, {{"light", "#0a66d8"}, {"dark", "#478ce2"}}),
         "return await quarnelView.setAccent(light, dark)",
         "const {light, dark} = JSON.parse(a); return await quarnelView.setAccent(light, dark)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call.call_text(), c.call_text);
        EXPECT_EQ(c.call.script(), c.script);
    }
}

TEST(page_bridge_calls, MissingValueTravelsAsNull) {
    const PageCall call(PageMethod::set_language, {{"tag", std::nullopt}});
    EXPECT_EQ(call.names(), std::vector<std::string>{"tag"});
    EXPECT_TRUE(call.argument("tag").is_null());
    EXPECT_EQ(call.arguments_json(), R"({"tag":null})");
}

TEST(page_bridge_calls, SendWithoutPageRunsNothing) {
    bool called = false;
    send(PageCall(PageMethod::refresh_charts), static_cast<PageBridge*>(nullptr), [&](PageReply) { called = true; });
    std::weak_ptr<PageBridge> gone;
    {
        auto page = std::make_shared<FakePage>();
        gone = page;
    }
    send(PageCall(PageMethod::refresh_charts), gone, [&](PageReply) { called = true; });
    EXPECT_FALSE(called);
}

TEST(page_bridge_calls, FailuresAreDroppedBySendAndPassedByCompletion) {
    FakePage page;
    page.replies[PageMethod::find_step] = std::unexpected(PageCallError{"quarnelView.findStep is not a function"});
    page.replies[PageMethod::reading_position] = PageReply(PageValue{{"line", 4}, {"offset", 0.5}});
    int replies = 0;
    send(PageCall(PageMethod::find_step, {{"direction", 1}, {"count", 1}}), &page, [&](PageReply) { ++replies; });
    EXPECT_EQ(replies, 0);
    send(PageCall(PageMethod::reading_position), &page, [&](PageReply r) {
        ++replies;
        EXPECT_EQ((*r)["line"], 4);
    });
    EXPECT_EQ(replies, 1);
    std::optional<PageResult> result;
    send(PageCall(PageMethod::find_step, {{"direction", -1}, {"count", 2}}), page, [&](PageResult r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(page.methods(), (std::vector<std::string>{"findStep", "readingPosition", "findStep"}));
}

TEST(page_bridge_sent, ChangedCountsEmptyFieldsAndForce) {
    PageSent sent;
    // An empty field counts as changed even for the type's default value.
    EXPECT_TRUE(PageSent::changed(sent.pill, false, false));
    EXPECT_FALSE(PageSent::changed(sent.pill, false, false));
    EXPECT_TRUE(PageSent::changed(sent.pill, false, true));
    EXPECT_TRUE(PageSent::changed(sent.display, DisplayFlags{}, false));
    EXPECT_FALSE(PageSent::changed(sent.display, DisplayFlags{}, false));
    EXPECT_TRUE(PageSent::changed(sent.display, DisplayFlags{false, true}, false));

    // Nothing sent yet versus "no theme" sent.
    EXPECT_TRUE(PageSent::changed(sent.theme, std::optional<ThemePayload>{}, false));
    EXPECT_FALSE(PageSent::changed(sent.theme, std::optional<ThemePayload>{}, false));
    EXPECT_TRUE(PageSent::changed(sent.theme, std::optional<ThemePayload>(ThemePayload{"paper", "light", "", ""}), false));
}

// --- the scripts in a real script engine -------------------------------------------

struct TempDir {
    fs::path dir;
    TempDir() {
        static std::atomic<int> n{0};
        dir = fs::temp_directory_path() / ("qnv-page-call-" + std::to_string(getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the call's script as the web view would, against a stub quarnelView that records the
// arguments its function received, and answers them as JSON.
std::optional<PageValue> run_in_node(const PageCall& call) {
#ifndef QUARNEL_NODE
    (void)call;
    return std::nullopt;
#else
    TempDir tmp;
    std::ofstream(tmp.dir / "args.json", std::ios::binary) << call.arguments_json();
    std::ofstream(tmp.dir / "script.txt", std::ios::binary) << call.script();
    std::ofstream(tmp.dir / "run.js") << R"JS(
const fs = require('fs');
const dir = process.argv[2];
const a = fs.readFileSync(dir + '/args.json', 'utf8');
const body = fs.readFileSync(dir + '/script.txt', 'utf8');
let received = null;
globalThis.quarnelView = new Proxy({}, { get: (_, name) => (...args) => { received = { name, args }; return 7; } });
const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
new AsyncFunction('a', body)(a).then((reply) => {
  fs.writeFileSync(dir + '/out.json', JSON.stringify({ received, reply }));
}, (e) => { fs.writeFileSync(dir + '/out.json', JSON.stringify({ error: String(e) })); });
)JS";
    const std::string command = std::string(QUARNEL_NODE) + " " + (tmp.dir / "run.js").string() + " " + tmp.dir.string();
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return PageValue::parse(slurp(tmp.dir / "out.json"), nullptr, false);
#endif
}

TEST(page_bridge_scripts, HostileArgumentsArriveUnchangedAndInOrder) {
#ifndef QUARNEL_NODE
    GTEST_SKIP() << "node is not installed";
#endif
    const std::string big(1 << 20, 'x');
    const std::string nul("a\0b", 3);
    struct Case {
        std::string sent;
        std::string expected;
    };
    const Case strings[] = {
        {"\"quoted\" 'single' `back`", "\"quoted\" 'single' `back`"},
        {"back\\slash \\u0041 \\n", "back\\slash \\u0041 \\n"},
        {"</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
        {"line\u2028sep\u2029para", "line\u2028sep\u2029para"},
        {nul, nul},
        {"${x} + ') ; quarnelView.apply(", "${x} + ') ; quarnelView.apply("},
        {big, big},
        // A lone surrogate is not UTF-8; it arrives as the replacement character.
        {"a\xED\xA0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
    };
    for (const auto& c : strings) {
        const PageCall call(PageMethod::show_link_preview, {{"href", c.sent}, {"html", PageValue::array({1, true, nullptr})}});
        const auto out = run_in_node(call);
        ASSERT_TRUE(out) << "node did not run";
        ASSERT_FALSE(out->contains("error")) << (*out)["error"];
        const auto& received = (*out)["received"];
        EXPECT_EQ(received["name"], "showLinkPreview");
        ASSERT_EQ(received["args"].size(), 2u);
        EXPECT_EQ(received["args"][0].get<std::string>(), c.expected) << c.sent.substr(0, 40);
        EXPECT_EQ(received["args"][1], PageValue::array({1, true, nullptr}));
        EXPECT_EQ((*out)["reply"], 7);
    }
}

TEST(page_bridge_scripts, EveryKindOfValueAndNoArguments) {
#ifndef QUARNEL_NODE
    GTEST_SKIP() << "node is not installed";
#endif
    const PageValue options{{"caseSensitive", true}, {"wholeWord", false}, {"regex", true}};
    auto out = run_in_node(PageCall(PageMethod::find, {{"query", "needle"}, {"options", options}}));
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["received"]["args"], PageValue::array({"needle", options}));

    out = run_in_node(PageCall(PageMethod::set_language, {{"tag", std::nullopt}}));
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["received"]["args"], PageValue::array({nullptr}));

    out = run_in_node(PageCall(PageMethod::find_clear));
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["received"]["name"], "findClear");
    EXPECT_EQ((*out)["received"]["args"], PageValue::array());

    const std::int64_t big_negative = -9007199254740991;
    out = run_in_node(PageCall(PageMethod::restore_position, {{"line", big_negative}, {"offset", 0.25}}));
    ASSERT_TRUE(out);
    EXPECT_EQ((*out)["received"]["args"], PageValue::array({big_negative, 0.25}));
}

}  // namespace
