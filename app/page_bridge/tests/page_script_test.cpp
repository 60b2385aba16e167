/*
 * Builds page calls, hands the script and argument text of each to a Node process, and checks what
 * the page function received and replied. Data travels through files in a fresh temporary folder:
 * arguments and script body go in, one JSON result comes out. The JavaScript stub accepts any
 * function name, so a test has to compare the name itself to notice a wrong one. Where no Node
 * path is compiled in, the tests skip themselves.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel/app/find_model.hpp"
#include "quarnel/app/page_call.hpp"

// The generated scripts run in a real script engine, with hostile and large arguments.

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;
namespace fs = std::filesystem;

namespace {

// --- the scripts in a real script engine -------------------------------------------

struct TempDir {
  // The process id keeps test processes that run at the same time apart, and the counter separates
  // the folders of one process, since every run_in_node call makes its own.
  fs::path dir;
  TempDir() {
    static std::atomic<int> n{0};
    dir = fs::temp_directory_path() /
          ("qnv-page-call-" + std::to_string(getpid()) + "-" + std::to_string(n++));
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
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before Node starts.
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
  const std::string command =
      std::string(QUARNEL_NODE) + " " + (tmp.dir / "run.js").string() + " " + tmp.dir.string();
  // A script that does not compile throws before the promise exists, so Node exits with an error
  // and the result is empty. A script that fails while running is written out as an error entry
  // with exit status 0.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return PageValue::parse(slurp(tmp.dir / "out.json"), nullptr, false);
#endif
}

TEST(page_bridge_scripts, HostileArgumentsArriveUnchangedAndInOrder) {
#ifndef QUARNEL_NODE
  GTEST_SKIP() << "node is not installed";
#endif
  const std::string big(1 << 20, 'x');
  // The length is given because the constructor would otherwise stop at the zero byte and send
  // only "a".
  const std::string nul("a\0b", 3);
  struct Case {
    std::string sent;
    std::string expected;
  };
  // In the last row the bytes ED A0 80 cannot form a character, and each is replaced by its own EF
  // BF BD, so one surrogate becomes three marks.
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
    const PageCall call(PageMethod::show_link_preview,
                        {{"href", c.sent}, {"html", PageValue::array({1, true, nullptr})}});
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

  // An absent value still takes its place in the argument list, as null, unlike the empty list of
  // the call without arguments below.
  out = run_in_node(PageCall(PageMethod::set_language, {{"tag", std::nullopt}}));
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["received"]["args"], PageValue::array({nullptr}));

  out = run_in_node(PageCall(PageMethod::find_clear));
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["received"]["name"], "findClear");
  EXPECT_EQ((*out)["received"]["args"], PageValue::array());

  // This is -(2^53 - 1), the lowest integer JavaScript counts as safe, so it must come back
  // without rounding.
  const std::int64_t big_negative = -9007199254740991;
  out = run_in_node(
      PageCall(PageMethod::restore_position, {{"line", big_negative}, {"offset", 0.25}}));
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["received"]["args"], PageValue::array({big_negative, 0.25}));
}

}  // namespace
